/*
 * Checks the metric texts against the English words that the EnglishTextsTest fixture supplies. A
 * table of value, kind and expected text drives format_metric_value. Separate tests cover ratios,
 * memory timings, processor summaries and plural choice. The table pins the edge cases of the
 * scaling loop: scaling before rounding, zero below the start prefix, both int64 extremes,
 * negatives and unknown kinds.
 */
#include "base/gadget/metric_format.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "testing/english_texts.h"

namespace gadget {
namespace {

// The words come from the program's own localized texts.
class MetricFormatTest : public test_support::EnglishTextsTest {};

// INT64_MAX becomes 2^63 as a double, and six divisions by 1024 leave exactly 8 with prefix "E".
// INT64_MIN divided by 1000 six times gives -9.22 "E".
TEST_F(MetricFormatTest, FormatsValuesByKind) {
  struct Case {
    int64_t value;
    MetricFormat format;
    const char* text;
  } cases[] = {
      {3200000000, kMetricFormatHertz, "3.20 GHz"},
      {-3200000000, kMetricFormatHertz, "-3.20 GHz"},
      {500, kMetricFormatHertz, "500 Hz"},
      {999999, kMetricFormatHertz, "1000 KHz"},  // scaled before rounding
      {0, kMetricFormatHertz, "0.00 Hz"},
      {1023, kMetricFormatBytes, "1023 B"},
      {1024, kMetricFormatBytes, "1.00 KB"},
      {524288, kMetricFormatBytes, "512 KB"},
      {16777216, kMetricFormatBytes, "16.0 MB"},
      {INT64_MAX, kMetricFormatBytes, "8.00 EB"},
      {INT64_MIN, kMetricFormatHertz, "-9.22 EHz"},
      {512, kMetricFormatKilobytes, "512 KB"},
      {1536, kMetricFormatKilobytes, "1.50 MB"},
      {0, kMetricFormatKilobytes, "0.00 B"},  // below 1 the start prefix does not apply
      {8, kMetricFormatMegabytes, "8.00 MB"},
      {1500, kMetricFormatMillivolts, "1.50 V"},
      {1, kMetricFormatMillivolts, "1.00 mV"},
      {500, kMetricFormatMillivolts, "0.50 V"},
      {-1, kMetricFormatMillivolts, "-1.00 mV"},
      {2500000, kMetricFormatMicroamps, "2.50 Amps"},
      {1, kMetricFormatMicroamps, "1.00 uAmps"},
      {45000, kMetricFormatUnitC, "45.0 KC"},
      {12, kMetricFormatPrefixed, "12.0 "},  // the trailing blank stays
      {0, kMetricFormatPrefixed, "0.00 "},
      {1234567, kMetricFormatPrefixed, "1.23 M"},
      {36, kMetricFormatRatio, "36.0 "},  // ratios only through format_metric_ratio
      {36, static_cast<MetricFormat>(13), "36.0 "},
      {36, static_cast<MetricFormat>(15), "36.0 "},
      {36, static_cast<MetricFormat>(-1), "36.0 "},
      {255, kMetricFormatHex, "0xff"},
      {0, kMetricFormatHex, "0x0"},
      {-1, kMetricFormatHex, "0xffffffffffffffff"},
      {3200, kMetricFormatMegahertz, "3200 MHz"},
      {4800, kMetricFormatMegatransfers, "4800 MT/s"},
      {-7, kMetricFormatInteger, "-7"},
      {1, kMetricFormatBoolean, "Yes"},
      {-5, kMetricFormatBoolean, "Yes"},
      {0, kMetricFormatBoolean, "No"},
  };
  // The message names the value and the kind number, because the rows carry no names of their own.
  for (const Case& c : cases) {
    EXPECT_EQ(format_metric_value(c.value, c.format), c.text) << c.value << " in format " << c.format;
  }
}

TEST_F(MetricFormatTest, RatioHasOneDecimalAndOnlyItsOwnKind) {
  EXPECT_EQ(format_metric_ratio(36.0, kMetricFormatRatio), "36.0x");
  // 8.75 is exact in binary, so this pins how a halfway value rounds through the C library.
  EXPECT_EQ(format_metric_ratio(8.75, kMetricFormatRatio), "8.8x");
  EXPECT_EQ(format_metric_ratio(0.0, kMetricFormatRatio), "0.0x");
  EXPECT_EQ(format_metric_ratio(36.0, kMetricFormatInteger), "");
  EXPECT_EQ(format_metric_ratio(36.0, kMetricFormatPrefixed), "");
}

TEST_F(MetricFormatTest, MemoryTimings) {
  // The fifth argument, the bank cycle time, varies between cases without ever changing the text.
  EXPECT_EQ(memory_timings_text(16, 18, 18, 38, 0, 2), "16-18-18-38 2T");
  EXPECT_EQ(memory_timings_text(16, 18, 18, 38, 52, 0), "16-18-18-38");
  EXPECT_EQ(memory_timings_text(16, 0, 18, 38, 0, 2), "CL 16");
  EXPECT_EQ(memory_timings_text(0, 18, 18, 38, 52, 2), "");
  EXPECT_EQ(memory_timings_text(0, 0, 0, 0, 0, 0), "");
}

TEST_F(MetricFormatTest, ProcessorSummary) {
  EXPECT_EQ(processor_summary_text(1, 8, 16), "1 Processor, 8 Cores, 16 Threads");
  EXPECT_EQ(processor_summary_text(1, 8, 8), "1 Processor, 8 Cores");
  EXPECT_EQ(processor_summary_text(2, 2, 2), "2 Processors, 2 Cores");
  EXPECT_EQ(processor_summary_text(1, 1, 2), "1 Processor, 1 Core, 2 Threads");
  EXPECT_EQ(processor_summary_text(1, 4, 1), "1 Processor, 4 Cores");
  // Negative counts print as they are and take the plural.
  EXPECT_EQ(processor_summary_text(0, -1, 0), "0 Processors, -1 Cores, 0 Threads");
}

TEST_F(MetricFormatTest, ChoosePlural) {
  EXPECT_EQ(choose_plural(1, "Core", "Cores"), "Core");
  EXPECT_EQ(choose_plural(0, "Core", "Cores"), "Cores");
  EXPECT_EQ(choose_plural(2, "Core", "Cores"), "Cores");
  // Only exactly 1 takes the singular, up to the largest count.
  EXPECT_EQ(choose_plural(UINT64_MAX, "Core", "Cores"), "Cores");
}

}  // namespace
}  // namespace gadget

// The display texts of numeric machine facts: one routine that turns a
// metric's integer into its text by unit kind, and the text builders that sit
// beside it (processor summary, memory timings, singular or plural).
//
//   format_metric_value(3200000000, kMetricFormatHertz)  -> "3.20 GHz"
//   format_metric_value(524288, kMetricFormatBytes)      -> "512 KB"
//   format_metric_value(12, kMetricFormatPrefixed)       -> "12.0 "  (blank kept)
//
// Scaled kinds divide by 1000 or 1024 until the magnitude drops below the
// base, then print 2, 1 or 0 decimals for magnitudes below 10, below 100 and
// from 100 on. The decision to scale comes before rounding, so 999,999 Hz
// reads "1000 KHz"; stored documents hold these texts, so they stay so.
// Numbers have no digit grouping, "." as the decimal point and a leading '-'
// when negative. Words come from the localized texts (StringTable).

#ifndef BASE_GADGET_METRIC_FORMAT_H_
#define BASE_GADGET_METRIC_FORMAT_H_

#include <cstdint>
#include <string>

namespace gadget {

// The unit kind of a metric. The numbers are stored in catalogues; 13 and
// every value outside 1..14 format like kMetricFormatPrefixed.
enum MetricFormat : int {
  kMetricFormatPrefixed = 0,        // base 1000, no unit
  kMetricFormatInteger = 1,         // decimal
  kMetricFormatHertz = 2,           // base 1000, "Hz"
  kMetricFormatBytes = 3,           // base 1024, "B"
  kMetricFormatMillivolts = 4,      // value / 1000, base 1000, "V"
  kMetricFormatMicroamps = 5,       // value / 1000000, base 1000, "Amps"
  kMetricFormatUnitC = 6,           // base 1000, "C"
  kMetricFormatHex = 7,             // "0x" + lower-case hex (two's complement when negative)
  kMetricFormatBoolean = 8,         // localized yes / no
  kMetricFormatMegahertz = 9,       // decimal + " MHz"
  kMetricFormatKilobytes = 10,      // base 1024 from "K", "B"
  kMetricFormatMegabytes = 11,      // base 1024 from "M", "B"
  kMetricFormatRatio = 12,          // format_metric_ratio only
  kMetricFormatMegatransfers = 14,  // decimal + " MT/s"
};

// The text of `value` in the unit kind `format` (see above).
std::string format_metric_value(int64_t value, MetricFormat format);

// For kMetricFormatRatio the value with one decimal and "x" ("36.0x"); an
// empty text for any other format.
std::string format_metric_ratio(double value, MetricFormat format);

// "1 Processor, 8 Cores, 16 Threads" in the localized words; the thread part
// only when cores < threads.
std::string processor_summary_text(int64_t packages, int64_t cores, int64_t threads);

// "16-18-18-38 2T" when the first four timings are known (the command rate
// part only when it is), "CL 16" when only the CAS latency is, else "". The
// bank cycle time is never shown.
std::string memory_timings_text(uint64_t cas_latency, uint64_t ras_to_cas_delay, uint64_t ras_precharge,
                                uint64_t cycle_time, uint64_t bank_cycle_time, uint64_t command_rate);

// `singular` when count is exactly 1, else `plural` (0 takes the plural).
std::string choose_plural(uint64_t count, const std::string& singular, const std::string& plural);

}  // namespace gadget

#endif  // BASE_GADGET_METRIC_FORMAT_H_

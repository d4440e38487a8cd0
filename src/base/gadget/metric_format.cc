/*
 * Turns metric integers into display text. format_metric_value chooses by kind among plain decimal
 * or hex text, a localized word, or scaled. scaled steps through the shared prefix tables by 1000
 * or 1024 and prints through fixed. processor_summary_text builds its phrases with counted, which
 * picks StringTable words through choose_plural. Both prefix tables are built on first use and
 * then reused.
 */
#include "base/gadget/metric_format.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/string_table.h"

namespace gadget {
namespace {

// Last index of both prefix tables; scaling stops there however large or small the number is.
constexpr int kLastPrefix = 8;

const std::vector<std::string>& growing_prefixes() {
  static const std::vector<std::string> prefixes = {"", "K", "M", "G", "T", "P", "E", "Z", "Y"};
  return prefixes;
}

const std::vector<std::string>& shrinking_prefixes() {
  static const std::vector<std::string> prefixes = {"", "m", "u", "n", "p", "f", "a", "z", "y"};
  return prefixes;
}

// Fixed notation with `decimals` digits, rounded the way stream output
// rounds (the C library's conversion underneath both).
std::string fixed(double value, int decimals) {
  char buffer[400];  // the largest double in fixed notation has 309 digits
  int length = std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, value);
  if (length < 0) return {};
  // snprintf reports the length it wanted, so it is clamped to the buffer before the copy.
  return std::string(buffer, static_cast<size_t>(length) < sizeof(buffer) ? length : sizeof(buffer) - 1);
}

std::string scaled(double number, double base, int first_prefix, const char* unit) {
  const std::string* prefix;
  // A magnitude of 1 or more starts at first_prefix and grows. A smaller one ignores first_prefix
  // and shrinks from index 0, which is why 0 Kilobytes reads "0.00 B".
  if (std::fabs(number) >= 1.0) {
    int c = first_prefix;
    const double reciprocal = 1.0 / base;
    // Example: 3200000000 Hz takes three divisions to reach 3.2, with c = 3, which is "G".
    while (c < kLastPrefix && std::fabs(number) >= base) {
      number *= reciprocal;
      ++c;
    }
    prefix = &growing_prefixes()[c];
  } else {
    int c = 0;
    // The loop goes on while the magnitude is at most 0.001. So 1 millivolt, which is 0.001 V,
    // becomes 1 with prefix "m".
    while (c < kLastPrefix && std::fabs(number) <= 0.001) {
      number *= base;
      ++c;
    }
    // Zero passes the loop test every time and would end on the last prefix; this puts it back to
    // no prefix.
    if (number == 0.0) c = 0;
    prefix = &shrinking_prefixes()[c];
  }
  const double magnitude = std::fabs(number);
  // Decimals follow the magnitude before rounding. 999999 Hz scales to 999.999 KHz, gets 0
  // decimals and prints as "1000".
  const int decimals = magnitude >= 100.0 ? 0 : magnitude >= 10.0 ? 1 : 2;
  return fixed(number, decimals) + " " + *prefix + unit;
}

// "8 Cores": the count in decimal, a blank and its word.
std::string counted(int64_t count, const std::string& singular, const std::string& plural) {
  // The cast turns a negative count into a huge unsigned value that is never 1, so negatives take
  // the plural.
  return std::to_string(count) + " " + choose_plural(static_cast<uint64_t>(count), singular, plural);
}

}  // namespace

std::string format_metric_value(int64_t value, MetricFormat format) {
  const double number = static_cast<double>(value);
  switch (format) {
    case kMetricFormatInteger:
      return std::to_string(value);
    case kMetricFormatHex: {
      char buffer[24];
      // Through the unsigned cast, a negative value prints as its 64-bit two's complement.
      std::snprintf(buffer, sizeof(buffer), "0x%" PRIx64, static_cast<uint64_t>(value));
      return buffer;
    }
    case kMetricFormatBoolean:
      return value != 0 ? base::StringTable::instance().format("boolean_true")
                        : base::StringTable::instance().format("boolean_false");
    case kMetricFormatMegahertz:
      return std::to_string(value) + " MHz";
    case kMetricFormatMegatransfers:
      return std::to_string(value) + " MT/s";
    case kMetricFormatBytes:
      return scaled(number, 1024.0, 0, "B");
    case kMetricFormatKilobytes:
      return scaled(number, 1024.0, 1, "B");
    case kMetricFormatMegabytes:
      return scaled(number, 1024.0, 2, "B");
    case kMetricFormatMillivolts:
      return scaled(number * 0.001, 1000.0, 0, "V");
    case kMetricFormatMicroamps:
      return scaled(number * 0.000001, 1000.0, 0, "Amps");
    case kMetricFormatHertz:
      return scaled(number, 1000.0, 0, "Hz");
    case kMetricFormatUnitC:
      return scaled(number, 1000.0, 0, "C");
    // kMetricFormatRatio lands here as well, giving the prefixed text with its trailing blank
    // rather than the "x" form.
    default:  // kMetricFormatPrefixed, kMetricFormatRatio, 13 and unknown kinds
      return scaled(number, 1000.0, 0, "");
  }
}

std::string format_metric_ratio(double value, MetricFormat format) {
  if (format != kMetricFormatRatio) return {};
  return fixed(value, 1) + "x";
}

std::string processor_summary_text(int64_t packages, int64_t cores, int64_t threads) {
  base::StringTable& texts = base::StringTable::instance();
  std::string text = counted(packages, texts.format("sysinfo_processor"), texts.format("sysinfo_processors"));
  text += ", " + counted(cores, texts.format("sysinfo_core"), texts.format("sysinfo_cores"));
  // Threads are shown only when they outnumber cores, so 4 cores with 1 thread omits them.
  if (cores < threads) {
    text += ", " + counted(threads, texts.format("sysinfo_thread"), texts.format("sysinfo_threads"));
  }
  return text;
}

std::string memory_timings_text(uint64_t cas_latency, uint64_t ras_to_cas_delay, uint64_t ras_precharge,
                                uint64_t cycle_time, uint64_t /*bank_cycle_time*/, uint64_t command_rate) {
  // All four leading timings must be non-zero for the dashed form. Otherwise a known CAS latency
  // alone gives the "CL" text.
  if (cas_latency != 0 && ras_to_cas_delay != 0 && ras_precharge != 0 && cycle_time != 0) {
    std::string text = std::to_string(cas_latency) + "-" + std::to_string(ras_to_cas_delay) + "-" +
                       std::to_string(ras_precharge) + "-" + std::to_string(cycle_time);
    if (command_rate != 0) text += " " + std::to_string(command_rate) + "T";
    return text;
  }
  if (cas_latency != 0) return "CL " + std::to_string(cas_latency);
  return {};
}

std::string choose_plural(uint64_t count, const std::string& singular, const std::string& plural) {
  return count == 1 ? singular : plural;
}

}  // namespace gadget

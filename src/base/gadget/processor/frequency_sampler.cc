#include "base/gadget/processor/frequency_sampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/timer.h"

namespace gadget {
namespace {

// Samples per second are at most the clock divided by the additions of one
// unit; the reservation assumes no clock above 10 GHz and is capped, so a
// tiny unit never asks for gigabytes.
constexpr double kMaxAdditionsPerSecond = 10'000'000'000.0;
constexpr size_t kMaxReservedSamples = 1 << 20;

size_t expected_samples(uint32_t additions, double sampling_seconds) {
  const double per_unit = static_cast<double>(std::max<uint32_t>(additions, 100));
  const double count = std::ceil(kMaxAdditionsPerSecond * sampling_seconds / per_unit);
  if (!(count > 0)) return 0;  // also NaN
  return count >= static_cast<double>(kMaxReservedSamples) ? kMaxReservedSamples : static_cast<size_t>(count);
}

int to_sample(double mhz) {
  const double rounded = std::round(mhz);
  if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(rounded);
}

}  // namespace

int64_t frequency_work_unit(int64_t count) {
  int64_t total = 0;
  do {
#if defined(__x86_64__)
    asm volatile(".rept 100\n\taddq $1, %0\n\t.endr" : "+r"(total));
#elif defined(__aarch64__)
    asm volatile(".rept 100\n\tadd %0, %0, #1\n\t.endr" : "+r"(total));
#else
    for (int i = 0; i < 100; ++i) {
      total += 1;
      asm volatile("" : "+r"(total));  // one addition at a time, never folded
    }
#endif
  } while (total < count);
  return total;
}

std::vector<int> sample_processor_frequency(uint32_t additions, int min_samples, double warmup_seconds,
                                            double sampling_seconds) {
  base::Timer timer;
  timer.start();
  while (timer.elapsed() < warmup_seconds) frequency_work_unit(additions);

  std::vector<int> samples;
  samples.reserve(expected_samples(additions, sampling_seconds));
  const size_t wanted = min_samples > 0 ? static_cast<size_t>(min_samples) : 0;

  timer.start();
  while (timer.elapsed() < sampling_seconds || samples.size() < wanted) {
    base::Timer unit;
    unit.start();
    const int64_t total = frequency_work_unit(additions);
    unit.stop();
    const double seconds = unit.elapsed();
    if (!(seconds > 0)) continue;  // faster than the clock can tell
    samples.push_back(to_sample(static_cast<double>(total) * 0.000001 / seconds));
  }
  return samples;
}

}  // namespace gadget

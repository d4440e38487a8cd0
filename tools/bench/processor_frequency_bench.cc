// The clock sampler with the arguments of the metric registry: the
// processor's clock estimated from one dependent addition per cycle.

#include <algorithm>
#include <vector>

#include <fmt/core.h>

#include "base/gadget/processor/frequency_sampler.h"
#include "bench.h"

ORVALIS_BENCH(processor_frequency) {
  std::vector<int> samples = gadget::sample_processor_frequency(100000000, 5, 0.5, 1.0);
  if (samples.empty()) {
    fmt::print("no samples\n");
    return;
  }
  std::sort(samples.begin(), samples.end());
  fmt::print("{} samples: lowest {} MHz, median {} MHz, highest {} MHz\n", samples.size(), samples.front(),
             samples[samples.size() / 2], samples.back());
}

// The clock sampler: estimates the processor's clock by timing a chain of
// dependent additions, each of which takes one clock cycle.

#ifndef BASE_GADGET_PROCESSOR_FREQUENCY_SAMPLER_H_
#define BASE_GADGET_PROCESSOR_FREQUENCY_SAMPLER_H_

#include <cstdint>
#include <vector>

namespace gadget {

// Adds 1 to a register in blocks of 100 dependent additions until the total
// reaches `count`, and returns the total: the smallest multiple of 100 not
// below `count`, and 100 for a count of 100 or less.
int64_t frequency_work_unit(int64_t count);

// Runs work units of `additions` for `warmup_seconds`, then times one unit
// after another until `sampling_seconds` have passed and at least
// `min_samples` samples are held. Each sample is the additions per microsecond
// of one unit, the clock in MHz. A unit too short for the clock to measure
// gives no sample. Occupies the calling thread for at least the two times.
std::vector<int> sample_processor_frequency(uint32_t additions, int min_samples, double warmup_seconds,
                                            double sampling_seconds);

}  // namespace gadget

#endif  // BASE_GADGET_PROCESSOR_FREQUENCY_SAMPLER_H_

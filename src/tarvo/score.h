// How a workload's timed run becomes its numbers: the rate, the display
// text of the rate, the accuracy factor, the score against the workload's
// baseline rate, and the width of its bar.
//
// A workload that runs exactly at its baseline rate with full accuracy
// scores score_scale() (1500):
//
//   rate   = work of the first timed iteration / shortest iteration time
//   factor = 1 when the mean accuracy m > 0.99, 0 when m < 0.01 or not a
//            number, else 0.5 * tanh(6m - 3) + 0.5
//   score  = round(rate * factor * 1500 / baseline), halves away from zero
//   width  = score / 150, truncated, held to 0..100
//
// Every conversion to int32 saturates, so a score is defined for any
// input.

#ifndef TARVO_SCORE_H_
#define TARVO_SCORE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

class WorkloadNode;

// The unit of work counts that the driver records: inferences.
inline constexpr int32_t kUnitInferences = 1;

// 1500.
double score_scale();

// The reference rate of a workload id, in inferences per second (the three
// precisions of a workload share one); 0.0 for an id without one.
double baseline_rate(int32_t workload_id);

// The rate as display text: fixed notation with one digit after the point
// above 10 and two otherwise, after scaling by 1000 up to eight times
// ("1.50 k"); a blank, the metric prefix, and for unit 1 the localized
// unit text ("5.00 IPS"). Reads the localized texts on its first call.
std::string rate_string(double rate, int32_t unit);

// The factor that the mean accuracy `mean` applies to a score (see above).
double accuracy_factor(double mean);

// round(rate * factor * score_scale() / baseline), saturated to int32; 0
// unless `baseline` is above 0.
int32_t workload_score(double rate, double factor, double baseline);

// The bar width of a score: score / 150 truncated, 0 below 1, 100 above 100.
int32_t graph_width_for_score(int32_t score);

// Fills the computed fields of a node whose id, unit, runtimes, work and
// accuracy are set from a run that was not aborted: runtime (the first
// smallest entry of runtimes), rate, rate_string, adjustment, score and
// graph_width. A shortest time that is not above 0 gives no measurable
// rate: rate 0 and a warning. A workload with a baseline needs at least one
// accuracy value; without one this throws tarvo::CheckException, as it does
// for a node without iterations.
void score_workload(WorkloadNode& node);

}  // namespace tarvo

#endif  // TARVO_SCORE_H_

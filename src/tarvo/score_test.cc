/*
 * Checks the scoring functions against fixed cases: the baseline table and which ids have one,
 * rate texts with their prefixes, and accuracy factors at and past their cut-offs. It also covers
 * score rounding and saturation, bar widths, and score_workload() filling a node or throwing. The
 * localized archive is loaded once for the suite, because rate_string() and the expected texts
 * both read the string table.
 */
#include "tarvo/score.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/string_table.h"
#include "tarvo/document/workload_node.h"
#include "tarvo/error.h"

namespace tarvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
// The baseline of workload 111, used where a test needs a rate equal to its baseline.
constexpr double kImageClassification = 278.9534003164208;

class ScoreTest : public ::testing::Test {
 protected:
  // The prefixes and the unit text come from the localized texts.
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }

  static std::string text(const char* key) { return base::StringTable::instance().format(key); }
};

TEST_F(ScoreTest, BaselineRates) {
  EXPECT_EQ(score_scale(), 1500.0);
  // Each workload's rate, shared by its three precisions (ids x1, x2, x3).
  struct Workload {
    int32_t base_id;
    double rate;
  };
  const Workload workloads[] = {
      {1110, kImageClassification},  // image classification
      {1120, 24.31609357638157},     // image segmentation
      {1130, 1.7502504691120633},    // pose estimation
      {1140, 118.980809112277},      // object detection
      {1150, 17.823260600037802},    // face detection
      {1160, 11.556602345042633},    // depth estimation
      {1170, 1.9282714404829755},    // style transfer
      {1180, 55.38796398753602},     // image super-resolution
      {1210, 2002.1259641287631},    // text classification
      {1220, 25.837988735155736},    // machine translation
  };
  int listed = 0;
  for (const Workload& w : workloads) {
    for (int32_t precision = 1; precision <= 3; ++precision, ++listed)
      EXPECT_EQ(baseline_rate(w.base_id + precision), w.rate) << w.base_id + precision;
  }
  // 10 workloads times 3 precisions.
  EXPECT_EQ(listed, 30);

  // No other id has one.
  int with_baseline = 0;
  // All 300 ids from 1000 to 1299 are tried, and only the 30 listed may have a baseline.
  for (int32_t id = 1000; id < 1300; ++id) with_baseline += baseline_rate(id) > 0;
  EXPECT_EQ(with_baseline, 30);
  // 1110 and 1119 have precisions 0 and 9, 1114 has precision 4, 1191 has no workload 119, -1111
  // has a negative remainder, and kMaxInt ends in 7.
  for (int32_t id : {1110, 1114, 1119, 1191, -1111, 0, kMaxInt}) EXPECT_EQ(baseline_rate(id), 0.0) << id;
}

TEST_F(ScoreTest, RateStrings) {
  const std::string ips = text("unit_inferences_sec");
  ASSERT_FALSE(ips.empty()) << "the localized texts are not loaded";
  struct Case {
    double rate;
    const char* number;
    const char* prefix_key;  // null: no prefix
  };
  // The cases sit at the digit switch (10 versus 10.04), at rounding just below 1000, and at the
  // last prefix.
  for (const Case& c : std::vector<Case>{
           {0, "0.00", nullptr},
           {5, "5.00", nullptr},
           {10, "10.00", nullptr},
           {10.04, "10.0", nullptr},
           {278.96, "279.0", nullptr},
           {999.96, "1000.0", nullptr},
           {1500, "1.50", "prefix_kilo"},
           {2002125.96, "2.00", "prefix_mega"},
           {1e24, "1.00", "prefix_yotta"},
           {2.5e27, "2500.0", "prefix_yotta"},  // yotta ends the scaling
       }) {
    const std::string prefix = c.prefix_key ? text(c.prefix_key) : std::string();
    EXPECT_EQ(rate_string(c.rate, kUnitInferences), std::string(c.number) + " " + prefix + ips) << c.rate;
    // Any unit other than kUnitInferences adds no unit text.
    EXPECT_EQ(rate_string(c.rate, 0), std::string(c.number) + " " + prefix) << "no unit text for unit 0";
  }
}

TEST_F(ScoreTest, AccuracyFactors) {
  struct Case {
    double mean;
    double factor;
  };
  // 0.99 and 0.01 still take the tanh branch, and their factors add up to 1; only values beyond
  // them are cut off, and infinity counts as above 0.99.
  for (const Case& c : std::vector<Case>{
           {1.0, 1.0},
           {0.990001, 1.0},
           {0.99, 0.9972130037809577},
           {0.5, 0.5},
           {0.01, 0.0027869962190422704},
           {0.0099, 0.0},
           {0.0, 0.0},
           {-1.0, 0.0},
           {kNaN, 0.0},
           {kInf, 1.0},
       })
    EXPECT_DOUBLE_EQ(accuracy_factor(c.mean), c.factor) << c.mean;
}

TEST_F(ScoreTest, ScoresAndWidths) {
  struct Case {
    double rate, factor, baseline;
    int32_t score;
  };
  // 1499.5 * 1500 / 1500 is exactly 1499.5, so the halfway rounding is tested without float noise;
  // 1e300 and infinity saturate, and NaN gives 0.
  for (const Case& c : std::vector<Case>{
           {kImageClassification, 1.0, kImageClassification, 1500},
           {kImageClassification / 2, 1.0, kImageClassification, 750},
           {kImageClassification, 0.5, kImageClassification, 750},
           {1499.5, 1.0, 1500.0, 1500},  // halves round away from zero
           {-1499.5, 1.0, 1500.0, -1500},
           {100.0, 1.0, 0.0, 0},  // no baseline
           {1e300, 1.0, 1.0, kMaxInt},
           {-1e300, 1.0, 1.0, kMinInt},
           {kInf, 1.0, 1.0, kMaxInt},
           {kNaN, 1.0, 1.0, 0},
       })
    EXPECT_EQ(workload_score(c.rate, c.factor, c.baseline), c.score) << c.rate << " " << c.factor;

  struct Width {
    int32_t score, width;
  };
  // kMaxInt / 150 is 14316557, which is clamped to 100; negative scores clamp to 0.
  for (const Width& w : std::vector<Width>{
           {1500, 10},
           {750, 5},
           {149, 0},
           {150, 1},
           {15000, 100},
           {30000, 100},
           {-500, 0},
           {kMinInt, 0},
           {kMaxInt, 100},
       })
    EXPECT_EQ(graph_width_for_score(w.score), w.width) << w.score;
}

using Node = base::ScopedRef<WorkloadNode>;

// Sets only the inputs that score_workload() reads; the computed fields are left for it to fill.
Node filled(int32_t id, std::vector<double> runtimes, std::vector<int64_t> work,
            std::vector<double> accuracy) {
  Node node(new WorkloadNode());
  node->set_id(id);
  node->set_unit(kUnitInferences);
  node->runtimes() = std::move(runtimes);
  node->work() = std::move(work);
  node->accuracy() = std::move(accuracy);
  return node;
}

TEST_F(ScoreTest, ScoreWorkloadFillsTheNode) {
  // The fastest iteration is the second; its rate is the first iteration's
  // work over its time.
  Node node = filled(1111, {0.5, 0.25, 0.25, 0.4}, {70, 1, 1, 1}, {1.0, 0.98});
  // A stale score that score_workload() must overwrite.
  node->set_score(7);
  score_workload(*node);
  EXPECT_EQ(node->runtime(), 0.25);
  // The rate is the first iteration's work of 70 over 0.25 s, not the fastest iteration's own work
  // of 1.
  EXPECT_EQ(node->rate(), 280.0);
  EXPECT_EQ(node->rate_string(), rate_string(280.0, kUnitInferences));
  // The accuracy mean is (1.0 + 0.98) / 2 = 0.99, which is on the tanh side of the cut-off.
  EXPECT_DOUBLE_EQ(node->adjustment(), accuracy_factor(0.99));
  EXPECT_EQ(node->score(), 1501);  // round(280 * 0.99721300378 * 1500 / 278.9534) = round(1501.43)
  EXPECT_EQ(node->graph_width(), 10);

  // The rate that equals the baseline scores 1500 exactly.
  Node exact = filled(1112, {1.0}, {1}, {1.0});
  // Work of 1 over a time of 1 / baseline makes the rate the baseline itself.
  exact->runtimes() = {1.0 / kImageClassification};
  score_workload(*exact);
  EXPECT_EQ(exact->score(), 1500);
  EXPECT_EQ(exact->adjustment(), 1.0);

  // A NaN validation makes the factor 0.
  Node nan = filled(1113, {0.01}, {1}, {1.0, kNaN});
  score_workload(*nan);
  EXPECT_EQ(nan->adjustment(), 0.0);
  EXPECT_EQ(nan->score(), 0);
}

TEST_F(ScoreTest, ScoreWorkloadEdges) {
  // No baseline: no accuracy needed, nothing scored.
  Node unknown = filled(1119, {0.5}, {10}, {});
  score_workload(*unknown);
  EXPECT_EQ(unknown->rate(), 20.0);
  EXPECT_EQ(unknown->score(), 0);
  EXPECT_EQ(unknown->graph_width(), 0);
  EXPECT_EQ(unknown->adjustment(), 0.0);

  // A baseline without any validation is a failed check.
  Node unchecked = filled(1111, {0.5}, {10}, {});
  try {
    score_workload(*unchecked);
    FAIL() << "no exception";
  } catch (const CheckException& e) {
    // The message must carry the check text that score_workload() throws with.
    EXPECT_NE(std::string(e.what()).find(" node->accuracy_.size() != 0 check failed"), std::string::npos)
        << e.what();
  }
  Node empty = filled(1111, {}, {}, {1.0});
  // Empty runtimes and work fail the first check, before any field is written.
  EXPECT_THROW(score_workload(*empty), CheckException);

  // A shortest time of zero gives no rate and no score, never infinity.
  Node instant = filled(1111, {0.5, 0.0}, {10, 10}, {1.0});
  // With runtimes {0.5, 0.0}, the minimum 0.0 makes 10 / 0 infinite, which is replaced by a rate
  // of 0 and a logged warning.
  score_workload(*instant);
  EXPECT_EQ(instant->runtime(), 0.0);
  EXPECT_EQ(instant->rate(), 0.0);
  EXPECT_EQ(instant->rate_string(), rate_string(0.0, kUnitInferences));
  EXPECT_EQ(instant->score(), 0);
}

}  // namespace
}  // namespace tarvo

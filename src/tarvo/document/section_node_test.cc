/*
 * Tests SectionNode::compute_scores on sections made of bare workloads that hold only an id and a
 * score. The first test covers the per-precision geometric means, with low scores counted as 1 and
 * results truncated or saturated. The second checks that an id of no known precision throws and
 * leaves the earlier scores in place.
 */
#include "tarvo/document/section_node.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/refcountable.h"
#include "tarvo/document/workload_node.h"
#include "tarvo/error.h"

namespace tarvo {
namespace {

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

struct Scored {
  int32_t id;
  int32_t score;
};

// The section takes over the new node's only reference and releases it when destroyed.
void add(SectionNode& section, Scored scored) {
  auto* node = new WorkloadNode();
  node->set_id(scored.id);
  node->set_score(scored.score);
  section.workloads().push_back(node);
}

base::ScopedRef<SectionNode> section_of(const std::vector<Scored>& workloads) {
  base::ScopedRef<SectionNode> section(new SectionNode());
  for (const Scored& scored : workloads) add(*section, scored);
  return section;
}

TEST(SectionNodeTest, GeometricMeansPerPrecision) {
  struct Case {
    std::vector<Scored> workloads;
    int32_t f32, f16, i8;  // -1: left as it was (0 for a new section)
  };
  // Each case lists workloads and the three expected scores. For example, 1000 and 4000 give the
  // square root of 4e6, 2000; a -50 counts as 1 just as a 0 does, so paired with 100 both give 10.
  for (const Case& c : std::vector<Case>{
           {{{1111, 1000}, {1121, 4000}}, 2000, 0, 0},
           {{{1111, 2}, {1121, 3}}, 2, 0, 0},  // sqrt(6) = 2.449 truncated
           {{{1111, 0}}, 1, 0, 0},             // a score below 2 counts as 1
           {{{1111, 0}, {1121, 100}}, 10, 0, 0},
           {{{1111, -50}, {1121, 100}}, 10, 0, 0},
           // 8e9 to the power 1.0 / 3 (just below a third) is 1999.999999999999.
           {{{1111, 2000}, {1121, 2000}, {1131, 2000}}, 1999, 0, 0},
           {{{1113, 300}, {1123, 1200}}, 0, 0, 600},
           {{{1111, 100}, {1112, 400}, {1113, 900}, {1122, 100}}, 100, 200, 900},
           // Products beyond any double still give the largest int32.
           {std::vector<Scored>(40, {1111, kMaxInt}), kMaxInt, 0, 0},
       }) {
    base::ScopedRef<SectionNode> section = section_of(c.workloads);
    section->compute_scores();
    EXPECT_EQ(section->f32_score(), c.f32)
        << c.workloads.size() << " workloads, first " << c.workloads[0].score;
    EXPECT_EQ(section->f16_score(), c.f16);
    EXPECT_EQ(section->i8_score(), c.i8);
    EXPECT_EQ(section->score(), 0) << "nothing computes the overall score";
  }
}

TEST(SectionNodeTest, AnUnknownPrecisionChangesNoScore) {
  // Ids 1110 and 1114 end in digits that name no precision; each id runs on a fresh section.
  for (int32_t id : {1110, 1114, -1111, 0}) {
    base::ScopedRef<SectionNode> section = section_of({{1111, 400}, {1113, 900}});
    // The first call sets single precision to 400 and quantized to 900; those values must survive
    // the call that throws.
    section->compute_scores();
    // Workloads that would change both scores, then one without a precision.
    for (Scored scored : {Scored{1121, 10000}, Scored{1123, 10000}, Scored{id, 5}}) add(*section, scored);
    // Had the new scores been stored, single precision would be sqrt(400 × 10000) = 2000 and
    // quantized sqrt(900 × 10000) = 3000.
    EXPECT_THROW(section->compute_scores(), CheckException) << id;
    EXPECT_EQ(section->f32_score(), 400) << id;
    EXPECT_EQ(section->i8_score(), 900) << id;
  }
}

}  // namespace
}  // namespace tarvo

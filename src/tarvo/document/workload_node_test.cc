/*
 * Tests the accuracy percentage in the template context and the text report lines at ordinary and
 * extreme values. Every node is built by a helper that sets only a name and a score.
 */
#include "tarvo/document/workload_node.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/refcountable.h"

namespace tarvo {
namespace {

// Everything except name and score keeps its default, so accuracy starts empty and the text
// depends only on these two.
base::ScopedRef<WorkloadNode> workload(const std::string& name, int32_t score) {
  base::ScopedRef<WorkloadNode> node(new WorkloadNode());
  node->set_workload_name(name);
  node->set_score(score);
  return node;
}

TEST(WorkloadNodeTest, AccuracyPercentOfTheFirstValidation) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> accuracy;
    const char* percent;  // null: no key
  };
  // The cases cover truncation (98.7 to 98) and a second validation that is ignored. They also
  // cover an empty list (no key), NaN (0), saturation at the int32 maximum, and a negative
  // fraction.
  for (const Case& c : std::vector<Case>{
           {{0.987, 0.5}, "98%"},
           {{1.0, 0.0}, "100%"},
           {{}, nullptr},
           {{kNaN}, "0%"},
           {{1e300}, "2147483647%"},
           {{-0.5}, "-50%"},
       }) {
    base::ScopedRef<WorkloadNode> node = workload("Pose Estimation (Q)", 3);
    // The non-const accessor lets the test assign the whole vector directly.
    node->accuracy() = c.accuracy;
    std::unique_ptr<mustache::HashMap> context = node->template_context();
    mustache::Object* percent = context->get("accuracy_percent");
    if (!c.percent) {
      EXPECT_EQ(percent, nullptr);
      continue;
    }
    ASSERT_NE(percent, nullptr) << c.percent;
    EXPECT_EQ(percent->debug_string(), c.percent);
    // The node's own elements are there too; lists are not.
    ASSERT_NE(context->get("name"), nullptr);
    EXPECT_EQ(context->get("name")->debug_string(), "Pose Estimation (Q)");
    EXPECT_EQ(context->get("accuracy"), nullptr);
  }
}

TEST(WorkloadNodeTest, TextLines) {
  struct Case {
    const char* name;
    int32_t score;
    float max;
    std::string text;
  };
  const std::string bars40(40, '|');
  // The expected results are 10 bars for 300 of 1200 and 40 for a full score. A zero or negative
  // score keeps its trailing blank with no bar. The int32 maximum is clamped to 40 bars and
  // overflows the 7 columns, and a zero maximum draws no bar.
  for (const Case& c : std::vector<Case>{
           {"Image Classification (SP)", 300, 1200.0f,
            "  Image Classification (SP)\n"
            "               300 ||||||||||\n"},
           {"Style Transfer", 1200, 1200.0f,
            "        Style Transfer\n"
            "              1200 " +
                bars40 + "\n"},
           {"Face Detection", 0, 1.0f, "        Face Detection\n                 0 \n"},
           {"Face Detection", -7, 1.0f, "        Face Detection\n                -7 \n"},
           {"Text", 2147483647, 1.0f, "                  Text\n           2147483647 " + bars40 + "\n"},
           {"Text", 5, 0.0f, "                  Text\n                 5 \n"},
       })
    EXPECT_EQ(workload(c.name, c.score)->text_line(c.max), c.text) << c.name << " " << c.score;
}

}  // namespace
}  // namespace tarvo

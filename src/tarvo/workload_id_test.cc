/*
 * Checks the catalogue against its documented layout: one section holding thirty ids from 1111 to
 * 1223, and names with their precision suffixes. It also checks that names, validity and the
 * factory table agree, how the precision digit maps to types, and that every bad digit fails the
 * same single check.
 */
#include "tarvo/workload_id.h"

#include <regex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/logging.h"
#include "tarvo/error.h"
#include "tarvo/workload/workload_factories.h"
#include "testing/scoped_log_level.h"
#include "testing/tarvo_error_text.h"

namespace tarvo {
namespace {

using test_support::tarvo_check_text;

class WorkloadIdTest : public ::testing::Test {
 protected:
  test_support::ScopedLogLevel quiet_{base::LOG_FATAL};
};

TEST_F(WorkloadIdTest, SectionsAndTheirWorkloads) {
  EXPECT_EQ(section_ids(), std::set<int>{1});
  EXPECT_TRUE(is_valid_section(1));
  EXPECT_FALSE(is_valid_section(2));
  EXPECT_EQ(section_name(1), "AI");
  EXPECT_EQ(section_name(2), "");

  const std::set<int>& ids = workload_ids(1);
  // The addresses match: section 1 hands back the very set all_workload_ids owns, not a copy.
  EXPECT_EQ(&ids, &all_workload_ids());
  ASSERT_EQ(ids.size(), 30u);
  EXPECT_EQ(*ids.begin(), 1111);
  EXPECT_EQ(*ids.rbegin(), 1223);
  for (int id : ids) {
    EXPECT_TRUE(is_valid_workload(1, id)) << id;
    EXPECT_NE(workload_name(id), "") << id;
    EXPECT_NE(workload_factory(id), nullptr) << id;
  }
  EXPECT_THROW(workload_ids(2), std::out_of_range);
  EXPECT_THROW(workload_ids(0), std::exception);
}

TEST_F(WorkloadIdTest, NamesAndValidity) {
  struct Case {
    int id;
    const char* name;
  } cases[] = {
      {1111, "Image Classification (SP)"},
      {1122, "Image Segmentation (HP)"},
      {1133, "Pose Estimation (Q)"},
      {1141, "Object Detection (SP)"},
      {1152, "Face Detection (HP)"},
      {1163, "Depth Estimation (Q)"},
      {1171, "Style Transfer (SP)"},
      {1182, "Image Super-Resolution (HP)"},
      {1213, "Text Classification (Q)"},
      {1221, "Machine Translation (SP)"},
      {1214, ""},
      {1110, ""},
      {1191, ""},
      {0, ""},
      {-1111, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(workload_name(c.id), c.name) << c.id;
    // An empty expected name marks an id outside the catalogue: 1214 and 1110 have digits 4 and 0,
    // 1191 names no workload, and 0 and -1111 are out of range.
    bool known = *c.name != 0;
    EXPECT_EQ(workload_factory(c.id) != nullptr, known) << c.id;
    EXPECT_EQ(is_valid_workload(1, c.id), known) << c.id;
    // Section 2 does not exist, so no id is valid in it.
    EXPECT_FALSE(is_valid_workload(2, c.id)) << c.id;
  }
}

TEST_F(WorkloadIdTest, PrecisionDigits) {
  struct Case {
    int id;
    DataType type;
    bool sp, hp, q;
  } cases[] = {
      {1111, kDataTypeFloat32, true, false, false}, {1212, kDataTypeFloat16, false, true, false},
      {1222, kDataTypeFloat16, false, true, false}, {1183, kDataTypeInt8, false, false, true},
      {1221, kDataTypeFloat32, true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(workload_data_type(c.id), c.type) << c.id;
    EXPECT_EQ(is_single_precision(c.id), c.sp) << c.id;
    EXPECT_EQ(is_half_precision(c.id), c.hp) << c.id;
    EXPECT_EQ(is_quantized(c.id), c.q) << c.id;
  }

  // Digits outside 1..3 (and negative ids, whose digit is 0 or below) all
  // fail the same check from the same line.
  const std::regex check(R"(.*src/tarvo/workload_id\.cc:(\d+) false check failed)");
  std::string line;
  // These are ids with digits 0, 4 and 9, zero, and negative ids whose remainder is negative.
  for (int id : {1110, 1114, 1220, 1119, 0, -1111, -1}) {
    // The unary plus turns each captureless lambda into a plain function pointer, so the braced
    // list has one element type.
    for (auto fn : {+[](int i) { (void)workload_data_type(i); }, +[](int i) { (void)is_single_precision(i); },
                    +[](int i) { (void)is_half_precision(i); }, +[](int i) { (void)is_quantized(i); }}) {
      std::string text = tarvo_check_text([&] { fn(id); });
      std::smatch m;
      ASSERT_TRUE(std::regex_match(text, m, check)) << id << ": " << text;
      // The first match fixes the line number; every later id and function must fail at that same
      // line, the one check in precision_digit.
      if (line.empty()) line = m[1];
      EXPECT_EQ(m[1], line) << id;
    }
  }
}

}  // namespace
}  // namespace tarvo

/*
 * Tests top_five_classes for each output type, then the classification workload through a fake
 * interpreter over two 2 x 2 RGB pictures. images.json lists p1 twice, so there are three list
 * entries and three runs per iteration. load() supplies four labels and a validation.json where
 * p1's answer is class 2 and p2's first class is 3. TestableClassification exposes inputs_ so the
 * tests can see what setup wrote. The fake's scripted outputs are reused in turn when runs
 * outnumber them.
 */
#include "tarvo/workload/image_classification_workload.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_value.h"
#include "base/logging.h"
#include "tarvo/inference/data_type.h"
#include "testing/current_directory.h"
#include "testing/error_text.h"
#include "testing/fake_interpreter.h"
#include "testing/image_files.h"
#include "testing/scoped_log_level.h"
#include "testing/workload_harness.h"

namespace tarvo {
namespace {

using test_support::FakeInterpreter;
using test_support::tensor_bytes;

const std::string kDir = "workload/image-classification/";

class TestableClassification : public test_support::FakeModel<ImageClassificationWorkload> {
 public:
  using FakeModel::FakeModel;
  // Exposes the protected inputs_ so tests can inspect the tensors setup filled.
  const std::vector<std::shared_ptr<TensorBuffer>>& inputs() const { return inputs_; }
};

class ImageClassificationWorkloadTest : public test_support::WorkloadTest<> {
 protected:
  // Loads the directory's files, with `changes` replacing or adding some.
  void load(const test_support::FileList& changes = {}) {
    const std::string picture = test_support::image_file(2, 2, base::kImageFormatRGB, true);
    test_support::FileList files = {
        {kDir + "p1.png", picture},
        {kDir + "p2.png", picture},
        {kDir + "images.json", test_support::images_json(kDir, {"p1.png", "p2.png", "p1.png"})},
        {kDir + "labels.json", R"({"labels": ["zero", "one", "two", "three"]})"},
        // p2's second class is the one its outputs will put first.
        {kDir + "validation.json",
         R"({"reference": {")" + kDir + R"(p1.png": [{"class": 2, "score": 0.9}], ")" + kDir +
             R"(p2.png": [{"class": 3, "score": 1}, {"class": 2, "score": 0.5}]}})"},
    };
    // `changes` replaces or adds entries before the files are stored.
    load_files(files, changes);
  }
};

TEST(TopFiveClassesTest, ScoresByOutputType) {
  const std::vector<float> three = {0.2f, 0.7f, 0.1f};
  const std::vector<uint8_t> bytes = {3, 255, 0, 7, 9, 1};
  // Float16 data is ignored whatever it holds.
  const std::vector<uint16_t> halves = {0x3c00, 0x4000};
  struct Case {
    const char* what;
    const void* data;
    int64_t count;
    int type;
    std::vector<std::pair<int, float>> expected;
  } cases[] = {
      {"three classes, padded",
       three.data(),
       3,
       kDataTypeFloat32,
       {{1, 0.7f}, {0, 0.2f}, {2, 0.1f}, {0, 0}, {0, 0}}},
      {"int8 bytes unsigned over 255",
       bytes.data(),
       6,
       kDataTypeInt8,
       {{1, 1.0f}, {4, 9 / 255.0f}, {3, 7 / 255.0f}, {0, 3 / 255.0f}, {5, 1 / 255.0f}}},
      {"float16 gives no classes",
       halves.data(),
       2,
       kDataTypeFloat16,
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  // Every case must yield exactly five entries, padded where needed.
  for (const Case& c : cases) {
    std::vector<ClassScore> top = top_five_classes(c.data, c.count, c.type);
    ASSERT_EQ(top.size(), 5u) << c.what;
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(top[i].index, c.expected[i].first) << c.what << " " << i;
      EXPECT_FLOAT_EQ(top[i].score, c.expected[i].second) << c.what << " " << i;
    }
  }
}

TEST_F(ImageClassificationWorkloadTest, SetupWritesEveryPictureIntoItsInput) {
  load();
  for (int type : {kDataTypeFloat32, kDataTypeInt8}) {
    TestableClassification workload(1111, &settings_);
    bool ok = false;
    // The arguments are input type, input shape, output type and output shape; [1, 2, 2, 3] holds
    // the 12 samples of a picture.
    workload.fake_setup(type, {1, 2, 2, 3}, kDataTypeFloat32, {1, 4}, &ok);
    ASSERT_TRUE(ok) << type;
    ASSERT_EQ(workload.inputs().size(), 3u);
    // test_image's samples are 0, 20, 40, ... in row order.
    TensorBuffer& input = *workload.inputs()[1];
    for (int i = 0; i < 12; ++i) {
      const int v = i * 20;
      if (type == kDataTypeFloat32) {
        // For example, i = 3 gives v = 60, which becomes 60 x 2/255 - 1, about -0.529; int8 inputs
        // keep the raw sample.
        EXPECT_FLOAT_EQ(static_cast<float*>(input.data())[i], static_cast<float>(v) * (2.0f / 255.0f) - 1.0f);
      } else {
        EXPECT_EQ(static_cast<uint8_t*>(input.data())[i], v);
      }
    }
  }
}

TEST_F(ImageClassificationWorkloadTest, SetupRefusesWhatValidationCouldNotUse) {
  load();
  struct Case {
    const char* what;
    std::vector<int> input, output;
    const char* error;
  } cases[] = {
      {"more classes than labels", {1, 2, 2, 3}, {1, 5}, "4 labels for an output of [1, 5]"},
      {"a picture of another size", {1, 3, 3, 3}, {1, 4}, "does not fit the input [1, 3, 3, 3]"},
      // 1 x 4 pixels hold the bytes of the 2 x 2 pictures.
      {"a picture of another shape",
       {1, 1, 4, 3},
       {1, 4},
       "(2x2, 3 channels) does not fit the input [1, 1, 4, 3]"},
  };
  for (const Case& c : cases) {
    TestableClassification workload(1111, &settings_);
    // Expects ok to be false and the ERROR record to contain the given text.
    test_support::expect_refused(
        [&](bool* ok) { workload.fake_setup(kDataTypeFloat32, c.input, kDataTypeFloat32, c.output, ok); },
        c.error, c.what);
  }
}

TEST_F(ImageClassificationWorkloadTest, AccuracyIsTheShareOfPicturesWhoseBestClassLeadsTheReference) {
  load();
  TestableClassification workload(1111, &settings_);
  bool ok = false;
  FakeInterpreter* fake = workload.fake_setup(kDataTypeFloat32, {1, 2, 2, 3}, kDataTypeFloat32, {1, 4}, &ok);
  ASSERT_TRUE(ok);
  const std::string p1 = tensor_bytes(std::vector<float>{0.1f, 0.2f, 0.6f, 0.1f});  // class 2: right
  // The argmax is class 2 at 0.4, which is p2's second reference class; only the first reference
  // class counts.
  const std::string p2 =
      tensor_bytes(std::vector<float>{0.1f, 0.2f, 0.4f, 0.3f});  // reference's second: wrong
  // One entry per list position: p1, p2, then p1 again.
  fake->outputs = {{p1}, {p2}, {p1}};
  int64_t items = 0;
  ASSERT_TRUE(workload.run_iteration(items));
  EXPECT_EQ(items, 3);
  // p1 stands twice in the list: both places count.
  EXPECT_DOUBLE_EQ(workload.validate(), 2.0 / 3.0);

  fake->fail_at = 5;  // the second picture of the next pass
  EXPECT_FALSE(workload.run_iteration(items));
  EXPECT_EQ(items, 3);
  // The pass stops at the failing run, so the third picture of that pass never runs.
  EXPECT_EQ(fake->runs, 5);
}

TEST_F(ImageClassificationWorkloadTest, SavedValidationFileServesAsReference) {
  load();
  test_support::CurrentDirectory out;
  settings_.save_validation = true;
  TestableClassification workload(1112, &settings_);
  bool ok = false;
  FakeInterpreter* fake = workload.fake_setup(kDataTypeFloat32, {1, 2, 2, 3}, kDataTypeInt8, {1, 4}, &ok);
  ASSERT_TRUE(ok);
  // p1's best class is 2 at 255/255 = 1.0, and p2's is class 3 at 200/255; both match the
  // references, so the score is 1.
  fake->outputs = {{tensor_bytes(std::vector<uint8_t>{0, 7, 255, 3})},
                   {tensor_bytes(std::vector<uint8_t>{0, 0, 1, 200})}};
  int64_t items = 0;
  // Run 3 (p1 again) repeats run 1, so both p1 entries agree.
  ASSERT_TRUE(workload.run_iteration(items));
  EXPECT_DOUBLE_EQ(workload.validate(), 1.0);

  const std::string text = test_support::read_file("image_classification_1112.json");
  base::JSONValue reference = base::JSONValue::parse_text(text).object_get("reference");
  // p1 appears once even though it is listed twice, because predictions are keyed by name.
  EXPECT_EQ(reference.keys(), (std::vector<std::string>{kDir + "p1.png", kDir + "p2.png"}));
  base::JSONValue first = reference.object_get(kDir + "p1.png");
  // p1 has only four classes, so its fifth entry is the (0, 0.0) pad, labelled "zero".
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first.array_get(0).keys(), (std::vector<std::string>{"class", "score", "label"}));
  EXPECT_EQ(first.array_get(0).object_get("class").get_int(), 2);
  EXPECT_NE(text.find("\"score\": 1.0"), std::string::npos) << text;  // a real, not the integer 1
  EXPECT_EQ(first.array_get(0).object_get("label").get_string(), "two");
  // The second-best class for p1 is class 1 at 7/255.
  EXPECT_EQ(first.array_get(1).object_get("label").get_string(), "one");

  // As the reference of another run, the saved file gives full marks.
  load({{kDir + "validation.json", text}});
  settings_.save_validation = false;
  TestableClassification again(1112, &settings_);
  FakeInterpreter* fake2 = again.fake_setup(kDataTypeFloat32, {1, 2, 2, 3}, kDataTypeInt8, {1, 4}, &ok);
  fake2->outputs = fake->outputs;
  ASSERT_TRUE(again.run_iteration(items));
  EXPECT_DOUBLE_EQ(again.validate(), 1.0);
}

TEST_F(ImageClassificationWorkloadTest, ReferencesMissingAPictureOrItsClassAreErrors) {
  struct Case {
    std::string validation;
    std::string error;
  } cases[] = {
      {R"({"reference": {")" + kDir + R"(p1.png": [{"class": 2, "score": 1}]}})",
       "validation.json has no reference for \"" + kDir + "p2.png\""},
      {R"({"reference": {")" + kDir + R"(p1.png": [], ")" + kDir + R"(p2.png": [{"class": 2, "score": 1}]}})",
       kDir + "validation.json has no reference class for \"" + kDir + "p1.png\""},
      {R"({"reference": {")" + kDir + R"(p1.png": [{"class": "2", "score": 1}]}})",
       "JSON value is not an integer"},
  };
  for (const Case& c : cases) {
    // Each case swaps in a different validation.json before a fresh setup.
    load({{kDir + "validation.json", c.validation}});
    TestableClassification workload(1113, &settings_);
    bool ok = false;
    FakeInterpreter* fake =
        workload.fake_setup(kDataTypeFloat32, {1, 2, 2, 3}, kDataTypeFloat32, {1, 4}, &ok);
    ASSERT_TRUE(ok);
    // One output serves every run, so predictions are valid and only the references are at fault.
    fake->outputs = {{tensor_bytes(std::vector<float>{0, 0, 1, 0})}};
    int64_t items = 0;
    ASSERT_TRUE(workload.run_iteration(items));
    // The case with an empty list throws while references are read, before any picture is looked
    // up.
    EXPECT_EQ(test_support::exception_text([&] { workload.validate(); }), c.error);
  }
}

}  // namespace
}  // namespace tarvo

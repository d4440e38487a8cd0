/*
 * Tests the text workload against a fake interpreter. load writes the four asset files each case
 * needs, TestableTextClassification exposes the encoded inputs, and fake_setup builds the workload
 * with chosen input and output types and shapes. The cases trace tokenization by hand against
 * kDictionary, check which model shapes setup refuses, and compute accuracy from scripted outputs.
 * One case is a round trip in which a saved validation file is loaded back as the reference.
 */
#include "tarvo/workload/text_classification_workload.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_value.h"
#include "base/logging.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/workload/text_tokens.h"
#include "testing/current_directory.h"
#include "testing/error_text.h"
#include "testing/fake_interpreter.h"
#include "testing/scoped_log_level.h"
#include "testing/workload_harness.h"

namespace tarvo {
namespace {

using test_support::FakeInterpreter;
using test_support::tensor_bytes;

const std::string kDir = "workload/text-classification/";

class TestableTextClassification : public test_support::FakeModel<TextClassificationWorkload> {
 public:
  using FakeModel::FakeModel;
  const std::vector<std::shared_ptr<TensorBuffer>>& inputs() const { return inputs_; }
};

// Ids 0 to 6 as the lines say; "movie" stands twice, the later line wins.
const char kDictionary[] = "[PAD]\ngreat\nmovie\n  ,  \r\nloved\nit\nmovie\n!\n'\ncafé\n";

class TextClassificationWorkloadTest : public test_support::WorkloadTest<> {
 protected:
  // Labels default to two, so the constructor's label check passes unless a test overrides them.
  void load(const std::string& reviews, const std::string& validation,
            const std::string& labels = "bad\ngood") {
    load_files({{kDir + "dictionary.txt", kDictionary},
                {kDir + "labels.txt", labels},
                {kDir + "reviews.txt", reviews},
                {kDir + "validation.json", validation}});
  }

  // Filling the buffer with -1 first makes the positions that tokenize_review leaves untouched
  // show up in the result.
  std::vector<int32_t> ids(const std::string& review, int64_t count) {
    // A single placeholder review and an empty reference are there only so the constructor
    // succeeds.
    load("x\n", R"({"reference": {}})");
    TextClassificationWorkload workload(1, 1211, &settings_);
    std::vector<int32_t> out(static_cast<size_t>(count), -1);
    workload.tokenize_review(review, out.data(), count);
    return out;
  }
};

TEST(TextTokensTest, SplitsOnSpaceAndPunctuation) {
  struct Case {
    std::string text;
    Apostrophe apostrophe;
    std::vector<std::string> tokens;
  } cases[] = {
      {"Great movie, loved it!", Apostrophe::kToken, {"Great", "movie", ",", "loved", "it", "!"}},
      {"don't\tstop\v\f", Apostrophe::kToken, {"don", "'", "t", "stop"}},
      {"don't stop", Apostrophe::kInWord, {"don't", "stop"}},
      // Bytes of 0x80 and above are word bytes, never classified as negative chars.
      {"caf\xc3\xa9!\xff", Apostrophe::kToken, {"caf\xc3\xa9", "!", "\xff"}},
      {"  \r\n", Apostrophe::kToken, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_text_tokens(c.text, c.apostrophe), c.tokens) << c.text;
  // The blank middle line stays as an empty string, while the trailing tab and "\r" are trimmed
  // away.
  EXPECT_EQ(trimmed_lines("a \r\n\n b\t"), (std::vector<std::string>{"a", "", "b"}));
  // So a reviews.txt that ends in a newline yields no extra empty review.
  EXPECT_EQ(trimmed_lines("a\n"), (std::vector<std::string>{"a"}));
}

TEST_F(TextClassificationWorkloadTest, ReviewsBecomeMarkedLowerCaseIds) {
  struct Case {
    std::string review;
    int64_t count;
    std::vector<int32_t> expected;
  } cases[] = {
      {"Great MOVIE, loved it!", 10, {101, 1, 6, 3, 4, 5, 7, 102, -1, -1}},
      {"", 4, {101, 102, -1, -1}},
      {"unknown words", 5, {101, 0, 0, 102, -1}},
      {"don't café", 6, {101, 0, 8, 0, 9, 102}},
      // Words beyond the room are cut so that both markers fit.
      {"great great great great", 4, {101, 1, 1, 102}},
      {"great", 1, {-1}},
  };
  // Trace of the first case: Great→1, MOVIE→6, ","→3, loved→4, it→5, "!"→7. These are bracketed by
  // 101 and 102 in 8 of the 10 slots, and the last two stay -1. "don't" splits into don, ', t,
  // giving 0, 8, 0.
  for (const Case& c : cases) EXPECT_EQ(ids(c.review, c.count), c.expected) << c.review << " in " << c.count;
}

TEST_F(TextClassificationWorkloadTest, SetupEncodesEveryReviewInTheInputsType) {
  // The empty middle line is a review of its own, so its input is just 101, 102.
  load("great movie\n\nit\n", R"({"reference": {}})");
  for (int type : {kDataTypeInt32, kDataTypeFloat32, kDataTypeFloat16}) {
    TestableTextClassification workload(1211, &settings_);
    bool ok = false;
    // Input shape {1, 6} gives six ids, and a float32 output of two elements passes the score
    // check.
    workload.fake_setup(type, {1, 6}, kDataTypeFloat32, {1, 2}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(workload.inputs().size(), 3u) << "the empty line is an empty review";
    const void* first = workload.inputs()[0]->data();
    const void* second = workload.inputs()[1]->data();
    if (type == kDataTypeInt32) {
      EXPECT_EQ(
          std::vector<int32_t>(static_cast<const int32_t*>(first), static_cast<const int32_t*>(first) + 6),
          (std::vector<int32_t>{101, 1, 6, 102, 0, 0}));
      EXPECT_EQ(static_cast<const int32_t*>(second)[1], 102);
    } else if (type == kDataTypeFloat32) {
      EXPECT_EQ(std::vector<float>(static_cast<const float*>(first), static_cast<const float*>(first) + 6),
                (std::vector<float>{101, 1, 6, 102, 0, 0}));
    } else {
      // No id form for float16: a FATAL record and an input of zeros.
      EXPECT_EQ(std::string(static_cast<const char*>(first), 12), std::string(12, '\0'));
    }
  }
}

TEST_F(TextClassificationWorkloadTest, SetupRefusesOutputsThatHoldNoTwoFloatScores) {
  // Each case changes one thing from an accepted setup: a float16 output, a one-element output, or
  // a one-element input.
  load("great\n", R"({"reference": {}})");
  struct Case {
    int input_type;
    std::vector<int> input;
    int output_type;
    std::vector<int> output;
    const char* error;
  } cases[] = {
      {kDataTypeInt32, {1, 8}, kDataTypeFloat16, {1, 2}, "does not hold two float32 scores"},
      {kDataTypeInt32, {1, 8}, kDataTypeFloat32, {1, 1}, "does not hold two float32 scores"},
      {kDataTypeInt32, {1, 1}, kDataTypeFloat32, {1, 2}, "no room for the two marker tokens"},
  };
  for (const Case& c : cases) {
    TestableTextClassification workload(1211, &settings_);
    test_support::expect_refused(
        [&](bool* ok) { workload.fake_setup(c.input_type, c.input, c.output_type, c.output, ok); }, c.error,
        c.error);
  }
}

TEST_F(TextClassificationWorkloadTest, AccuracyIsTheShareOfReviewsOfTheReferenceClass) {
  // "it" is missing from the reference and so counts as class 0.
  load("great\nmovie\nloved\nit\n",
       R"({"reference": {"great": {"class": 1}, "movie": {"class": 0}, "loved": {"class": 1}}})");
  TestableTextClassification workload(1211, &settings_);
  bool ok = false;
  FakeInterpreter* fake = workload.fake_setup(kDataTypeInt32, {1, 8}, kDataTypeFloat32, {1, 2}, &ok);
  ASSERT_TRUE(ok);
  fake->outputs = {{tensor_bytes(std::vector<float>{0.3f, 0.3f})},   // a tie is class 1: right
                   {tensor_bytes(std::vector<float>{0.7f, 0.2f})},   // class 0: right
                   {tensor_bytes(std::vector<float>{0.9f, 0.1f})},   // class 0: wrong
                   {tensor_bytes(std::vector<float>{0.2f, 0.7f})}};  // class 1 against 0: wrong
  int64_t items = 0;
  ASSERT_TRUE(workload.run_iteration(items));
  // One iteration runs the model once per review, which counts four items.
  EXPECT_EQ(items, 4);
  // Two matches over four outputs give 0.5.
  EXPECT_DOUBLE_EQ(workload.validate(), 0.5);

  // The fake's run count carries over from the four runs of the first pass.
  fake->fail_at = 6;  // the second review of the next pass
  EXPECT_FALSE(workload.run_iteration(items));
  // The failed pass leaves items at the value from the earlier pass.
  EXPECT_EQ(items, 4);
  // The pass stops at the failing run, so the third and fourth reviews do not run.
  EXPECT_EQ(fake->runs, 6);
}

TEST_F(TextClassificationWorkloadTest, SavedValidationFileServesAsReference) {
  load("great\nmovie\ngreat\n", R"({"reference": {}})");
  test_support::CurrentDirectory out;
  settings_.save_validation = true;
  TestableTextClassification workload(1213, &settings_);
  bool ok = false;
  FakeInterpreter* fake = workload.fake_setup(kDataTypeInt32, {1, 8}, kDataTypeFloat32, {1, 2}, &ok);
  ASSERT_TRUE(ok);
  // The predicted classes are 1, 0 and 1, because 0.25 < 0.5, 2.0 > -1.0 and 0.0 < 1.0.
  fake->outputs = {{tensor_bytes(std::vector<float>{0.25f, 0.5f})},
                   {tensor_bytes(std::vector<float>{2.0f, -1.0f})},
                   {tensor_bytes(std::vector<float>{0.0f, 1.0f})}};
  int64_t items = 0;
  ASSERT_TRUE(workload.run_iteration(items));
  workload.validate();

  // The id 1213 given to the constructor sets the file name.
  const std::string text = test_support::read_file("text_classification_1213.json");
  base::JSONValue reference = base::JSONValue::parse_text(text).object_get("reference");
  // The repeated review keeps one member, with the later values.
  EXPECT_EQ(reference.keys(), (std::vector<std::string>{"great", "movie"}));
  base::JSONValue movie = reference.object_get("movie");
  // The members appear in the order write_validation_file sets them.
  EXPECT_EQ(movie.keys(), (std::vector<std::string>{"scores", "class", "label"}));
  EXPECT_FLOAT_EQ(movie.object_get("scores").array_get(0).get_float(), 2.0f);
  // 2.0 beats -1.0, so "movie" is class 0 and takes the first label, "bad".
  EXPECT_EQ(movie.object_get("class").get_int(), 0);
  EXPECT_EQ(movie.object_get("label").get_string(), "bad");
  // The second "great" output {0.0, 1.0} overwrote the first {0.25, 0.5}, so score 1 is 1.0.
  EXPECT_FLOAT_EQ(reference.object_get("great").object_get("scores").array_get(1).get_float(), 1.0f);
  EXPECT_EQ(reference.object_get("great").object_get("label").get_string(), "good");

  // The saved text becomes validation.json, and the same outputs are replayed through a new
  // workload.
  load("great\nmovie\ngreat\n", text);
  settings_.save_validation = false;
  TestableTextClassification again(1213, &settings_);
  FakeInterpreter* fake2 = again.fake_setup(kDataTypeInt32, {1, 8}, kDataTypeFloat32, {1, 2}, &ok);
  fake2->outputs = fake->outputs;
  ASSERT_TRUE(again.run_iteration(items));
  // All three reviews match their saved class. Both "great" reviews use the one member that was
  // kept: 3 / 3.
  EXPECT_DOUBLE_EQ(again.validate(), 1.0);
}

TEST_F(TextClassificationWorkloadTest, ConstructionNeedsTwoLabelsAndAReview) {
  // Labels default to two, so an empty reviews.txt trips the review check.
  load("", R"({"reference": {}})");
  EXPECT_EQ(test_support::exception_text([&] { TextClassificationWorkload(1, 1211, &settings_); }),
            kDir + "reviews.txt holds no review");
  // One label with a valid review trips the label check, which the constructor runs first.
  load("great\n", R"({"reference": {}})", "only\n");
  EXPECT_EQ(test_support::exception_text([&] { TextClassificationWorkload(1, 1211, &settings_); }),
            kDir + "labels.txt holds 1 labels; the workload needs two");
}

}  // namespace
}  // namespace tarvo

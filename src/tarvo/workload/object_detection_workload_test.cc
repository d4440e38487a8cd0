/*
 * Tests the object-detection workload against a fake interpreter. The free helpers for decoding,
 * class colours and score text are called directly. Setup, timed runs, validation and the written
 * files are driven through files loaded into the fixture's archives. TestableDetection's
 * fake_setup installs a fake model of the given input shape and outputs before setup; the fake's
 * outputs hold the bytes its runs return, and validate scores what the runs produced. Pictures run
 * in images.json order, p2, p1, p3, so the first prepared output set belongs to p2.
 */
#include "tarvo/workload/object_detection_workload.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_value.h"
#include "base/logging.h"
#include "tarvo/inference/data_type.h"
#include "testing/current_directory.h"
#include "testing/fake_interpreter.h"
#include "testing/image_files.h"
#include "testing/scoped_log_level.h"
#include "testing/workload_harness.h"

namespace tarvo {
namespace {

using test_support::describe;
using test_support::FakeInterpreter;
using test_support::tensor_bytes;

// Prefix of every archive path, and of every picture name used as a key in validation.json and in
// the saved validation file.
const std::string kDir = "workload/object-detection/";

using TestableDetection = test_support::FakeModel<ObjectDetectionWorkload>;

// Three anchors: the top-left quarter, the bottom-right quarter, the
// bottom-left quarter.
const char kAnchors[] = "[[0, 0, 0.5, 0.5], [0.5, 0.5, 1, 1, 7], [0, 0.5, 0.5, 1]]";

// Fixture whose load writes a small object-detection data set into the archives, with per-test
// changes laid over it.
class ObjectDetectionWorkloadTest : public test_support::WorkloadTest<> {
 protected:
  // Every picture is the same 2x2 RGB image, so each fits an input of [1, 2, 2, 3]. Entries in
  // `changes` replace default files of the same path or add new ones, which the tests that swap
  // validation.json or images.json rely on.
  void load(const test_support::FileList& changes = {}) {
    const std::string picture = test_support::image_file(2, 2, base::kImageFormatRGB, true);
    test_support::FileList files = {
        {kDir + "p1.png", picture},
        {kDir + "p2.png", picture},
        {kDir + "p3.png", picture},
        {kDir + "images.json", test_support::images_json(kDir, {"p2.png", "p1.png", "p3.png"})},
        {kDir + "labels.json", R"({"labels": ["background", "a", "b"]})"},
        {kDir + "anchors.json", kAnchors},
        // p1: anchor 0 as class 1; p2: anchor 1 as class 2; p3: none.
        {kDir + "validation.json",
         R"({"reference": {")" + kDir +
             R"(p1.png": [{"x1": 0, "y1": 0, "x2": 0.5, "y2": 0.5, "class": 1, "score": 90}], ")" + kDir +
             R"(p2.png": [{"x1": 0.5, "y1": 0.5, "x2": 1, "y2": 1, "class": 2, "score": 95.5}], ")" + kDir +
             R"(p3.png": []}})"},
    };
    load_files(files, changes);
  }

  // Two outputs for three anchors and three labels, offsets [1, 3, 4] and confidences [1, 3, 3],
  // in either order, so the tests cover the workload telling them apart by shape rather than by
  // position.
  static std::vector<TensorDescription> model_outputs(bool confidences_first,
                                                      int data_type = kDataTypeFloat32) {
    TensorDescription boxes = describe("boxes", data_type, {1, 3, 4});
    TensorDescription scores = describe("scores", data_type, {1, 3, 3});
    return confidences_first ? std::vector{scores, boxes} : std::vector{boxes, scores};
  }
};

// Each case decodes a single anchor with one offset row and one confidence row at the threshold
// 0.79.
TEST(DecodeDetectionsTest, AnchorsBecomeBoxesWhereAClassReachesTheThreshold) {
  // The largest float below 0.79, so the first case shows that a confidence passes when it is not
  // below the threshold, equality included.
  const float below = std::nextafter(0.79f, 0.0f);
  struct Case {
    const char* what;
    BoundingBox anchor;
    std::array<float, 4> offsets;
    std::vector<float> confidences;
    std::vector<Detection> expected;
  } cases[] = {
      {"threshold passes, just below does not",
       {0.2f, 0.2f, 0.6f, 0.6f},
       {0, 0, 0, 0},
       {0.1f, 0.79f, below},
       {{{0.2f, 0.2f, 0.6f, 0.6f}, 79.0f, 1}}},
      {"background column never detects", {0, 0, 1, 1}, {0, 0, 0, 0}, {0.99f, 0.1f, 0.1f}, {}},
      {"two classes give two detections of one box",
       {0.2f, 0.2f, 0.6f, 0.6f},
       {0, 0, 0, 0},
       {0, 0.9f, 0.8f},
       {{{0.2f, 0.2f, 0.6f, 0.6f}, 90.0f, 1}, {{0.2f, 0.2f, 0.6f, 0.6f}, 80.0f, 2}}},
      {"centre moves by a tenth of the size per unit, size doubles at 5 ln 2",
       {0.2f, 0.2f, 0.6f, 0.6f},
       {1, -1, 5 * std::log(2.0f), 0},
       {0, 0.9f, 0},
       {{{0.04f, 0.16f, 0.84f, 0.56f}, 90.0f, 1}}},
      {"clamped to the picture",
       {-0.1f, 0.2f, 0.5f, 1.3f},
       {0, 0, 0, 0},
       {0, 1.0f, 0},
       {{{0.0f, 0.2f, 0.5f, 1.0f}, 100.0f, 1}}},
  };
  for (const Case& c : cases) {
    // In the centre case the anchor 0.2..0.6 has centre 0.4 and size 0.4. Offsets 1 and -1 move
    // the centre by 0.1 x 0.4 = 0.04, to (0.44, 0.36). exp(0.2 x 5 ln 2) = 2 doubles the width to
    // 0.8, while offset 0 keeps the height at 0.4, giving (0.04, 0.16, 0.84, 0.56).
    std::vector<Detection> found = decode_detections({c.offsets}, {c.anchor}, {c.confidences}, 0.79f);
    // Asserting the count first stops a wrong result before the loop indexes past the shorter
    // list.
    ASSERT_EQ(found.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i].box.x1, c.expected[i].box.x1, 1e-6) << c.what;
      EXPECT_NEAR(found[i].box.y1, c.expected[i].box.y1, 1e-6) << c.what;
      EXPECT_NEAR(found[i].box.x2, c.expected[i].box.x2, 1e-6) << c.what;
      EXPECT_NEAR(found[i].box.y2, c.expected[i].box.y2, 1e-6) << c.what;
      EXPECT_FLOAT_EQ(found[i].score, c.expected[i].score) << c.what;
      EXPECT_EQ(found[i].class_id, c.expected[i].class_id) << c.what;
    }
  }
  // Lists of unequal length: only the common part is read.
  EXPECT_EQ(decode_detections({{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 1, 1}}, {{0, 1}, {0, 1}}, 0.5f).size(),
            1u);
}

// Each case is a fake model that one check of setup must reject with a record carrying the case's
// error text; the case name labels any failure.
TEST_F(ObjectDetectionWorkloadTest, SetupRefusesAModelTheAnchorsLabelsOrPicturesDoNotFit) {
  struct Case {
    const char* what;
    std::vector<int> input;
    std::vector<TensorDescription> outputs;
    const char* error;
  } cases[] = {
      {"one output",
       {1, 2, 2, 3},
       {describe("boxes", kDataTypeFloat32, {1, 3, 4})},
       "one picture input and two"},
      {"more boxes than anchors",
       {1, 2, 2, 3},
       {describe("boxes", kDataTypeFloat32, {1, 4, 4}), describe("scores", kDataTypeFloat32, {1, 4, 3})},
       "3 anchors for a model of 4 boxes"},
      {"confidence rows longer than the labels",
       {1, 2, 2, 3},
       {describe("boxes", kDataTypeFloat32, {1, 3, 4}), describe("scores", kDataTypeFloat32, {1, 3, 4})},
       "do not hold one row of 3 labels"},
      {"a picture of another size",
       {1, 3, 3, 3},
       model_outputs(false),
       "does not fit the input [1, 3, 3, 3]"},
      {"a picture of another shape",
       {1, 1, 4, 3},
       model_outputs(false),
       "(2x2, 3 channels) does not fit the input [1, 1, 4, 3]"},
  };
  // The files are loaded once, and every case builds a fresh workload, so nothing from one refused
  // setup carries into the next.
  load();
  // A 2x2 picture misfits [1, 1, 4, 3] even though that shape holds the same four pixels, because
  // rows and columns are compared separately.
  for (const Case& c : cases) {
    TestableDetection workload(1141, &settings_);
    test_support::expect_refused([&](bool* ok) { workload.fake_setup(c.input, c.outputs, ok); }, c.error,
                                 c.what);
  }
}

// Outputs of one run: three anchors' offsets (all 0: each box is its
// anchor) and confidences over (background, a, b).
std::vector<std::string> run_outputs(const std::vector<float>& confidences, bool confidences_first) {
  // Twelve zero offsets, three anchors by four, leave every decoded box equal to its anchor.
  const std::string boxes = tensor_bytes(std::vector<float>(12, 0.0f));
  // Nine confidences, row-major by anchor and then label: the value for anchor d and class c sits
  // at index 3d + c.
  const std::string scores = tensor_bytes(confidences);
  return confidences_first ? std::vector{scores, boxes} : std::vector{boxes, scores};
}

TEST_F(ObjectDetectionWorkloadTest, AccuracyIsTheMeanF1OverThePictures) {
  load();
  // Both output orders must give the same accuracy, which shows the outputs are matched by shape.
  for (bool confidences_first : {false, true}) {
    TestableDetection workload(1141, &settings_);
    bool ok = false;
    FakeInterpreter* fake = workload.fake_setup({1, 2, 2, 3}, model_outputs(confidences_first), &ok);
    ASSERT_TRUE(ok);
    // p2: anchor 1 as b (right) and anchor 2 as b (a second, unmatched box):
    // F1 2/3. p1: anchor 0 as a, and anchor 1 as a below the threshold: F1 1.
    // p3: no references: 0 whatever is found.
    fake->outputs = {run_outputs({0, 0, 0, 0, 0, 0.95f, 0, 0, 0.8f}, confidences_first),
                     run_outputs({0, 0.9f, 0, 0, 0.7f, 0, 0, 0, 0}, confidences_first),
                     run_outputs({0, 0, 0, 0, 0, 0, 0, 0, 0}, confidences_first)};
    int64_t items = 0;
    // For p2, anchors 1 and 2 both give class b. The two boxes only touch, so suppression keeps
    // both. One matches the reference, so precision is 1/2, recall 1, and F1 = 2 x 0.5 x 1 / 1.5 =
    // 2/3.
    ASSERT_TRUE(workload.run_iteration(items));
    // One item per picture.
    EXPECT_EQ(items, 3);
    // The mean of p2's 2/3, p1's 1 and p3's 0 is 5/9, about 0.556.
    EXPECT_NEAR(workload.validate(), (2.0 / 3.0 + 1.0 + 0.0) / 3.0, 1e-6) << confidences_first;
  }

  // Outputs that are not float32 give no detections.
  TestableDetection halves(1142, &settings_);
  bool ok = false;
  // Float16 outputs still pass setup, since only the shapes are checked there.
  FakeInterpreter* fake = halves.fake_setup({1, 2, 2, 3}, model_outputs(false, kDataTypeFloat16), &ok);
  ASSERT_TRUE(ok);
  // 24 and 18 bytes fill the 12 offsets and 9 confidences at two bytes each.
  fake->outputs = {{std::string(24, '\x3c'), std::string(18, '\x3c')}};
  int64_t items = 0;
  ASSERT_TRUE(halves.run_iteration(items));
  // With nothing detected, p1 and p2 score 0 against their references, and p3 scores 0 anyway.
  EXPECT_EQ(halves.validate(), 0.0);

  // Makes one run of the next iteration fail. run_iteration then returns false, while items still
  // counts all three pictures.
  fake->fail_at = fake->runs + 2;
  EXPECT_FALSE(halves.run_iteration(items));
  EXPECT_EQ(items, 3);
}

TEST_F(ObjectDetectionWorkloadTest, SavedValidationFileServesAsReference) {
  load();
  test_support::CurrentDirectory out;
  settings_.save_validation = true;
  settings_.save_visualization = true;
  TestableDetection workload(1142, &settings_);
  bool ok = false;
  FakeInterpreter* fake = workload.fake_setup({1, 2, 2, 3}, model_outputs(false), &ok);
  ASSERT_TRUE(ok);
  // The single output set gives anchor 1 both class a at 0.85 and class b at 0.9. Boxes of
  // different classes are not suppressed against each other, so each picture gets two detections
  // of the box (0.5, 0.5, 1, 1).
  fake->outputs = {run_outputs({0, 0, 0, 0, 0.85f, 0.9f, 0, 0, 0}, false)};
  int64_t items = 0;
  ASSERT_TRUE(workload.run_iteration(items));
  workload.validate();

  const std::string text = test_support::read_file("object-detection-1142-validation.json");
  base::JSONValue reference = base::JSONValue::parse_text(text).object_get("reference");
  // Keys come sorted by name, not in images.json's p2, p1, p3 order.
  EXPECT_EQ(reference.keys(), (std::vector<std::string>{kDir + "p1.png", kDir + "p2.png", kDir + "p3.png"}));
  base::JSONValue p1 = reference.object_get(kDir + "p1.png");
  ASSERT_EQ(p1.size(), 2u);  // one anchor, two classes
  // Entries keep validation.json's fields, with the label from labels.json added before the score.
  EXPECT_EQ(p1.array_get(0).keys(),
            (std::vector<std::string>{"x1", "y1", "x2", "y2", "class", "label", "score"}));
  EXPECT_EQ(p1.array_get(0).object_get("label").get_string(), "a");
  // Scores are confidence x 100, so 0.85 gives 85.
  EXPECT_FLOAT_EQ(p1.array_get(0).object_get("score").get_float(), 85.0f);
  // Class a (85) comes before class b (90) despite its lower score, because lists run by class
  // first.
  EXPECT_FLOAT_EQ(p1.array_get(1).object_get("x1").get_float(), 0.5f);
  EXPECT_EQ(p1.array_get(1).object_get("label").get_string(), "b");
  // Each picture's file is named after its stem and keeps the picture's width of 2 pixels.
  for (const char* name : {"p1_prediction.png", "p2_prediction.png", "p3_prediction.png"}) {
    EXPECT_EQ(test_support::read_png_file(name).width(), 2) << name;
  }

  // Every picture's boxes as references: F1 1 where boxes were found.
  load({{kDir + "validation.json", text}});
  settings_.save_validation = false;
  TestableDetection again(1142, &settings_);
  FakeInterpreter* fake2 = again.fake_setup({1, 2, 2, 3}, model_outputs(false), &ok);
  // The second fake returns the same bytes, so the second run decodes exactly the detections that
  // were saved.
  fake2->outputs = fake->outputs;
  ASSERT_TRUE(again.run_iteration(items));
  // Every picture's two boxes match its two references, so each F1 is 1 and so is the mean.
  EXPECT_DOUBLE_EQ(again.validate(), 1.0);
}

// Expected channels follow from hue = class x 300 / labels, truncated. Class 1 of 4 is hue 75: red
// = 255 x (1 - 15/60) = 191.25, giving 191. Class 3 of 4 is hue 225: green = 255 x 15/60 = 63.75,
// giving 63.
TEST(DetectionClassColourTest, HueSpreadsFromRedTowardsMagenta) {
  const struct {
    int class_id;
    size_t labels;
    std::array<int, 3> rgb;
  } cases[] = {
      {0, 4, {255, 0, 0}},   {1, 4, {191, 255, 0}}, {2, 4, {0, 255, 127}}, {3, 4, {0, 63, 255}},
      {1, 6, {255, 212, 0}}, {4, 5, {0, 0, 255}},   {5, 5, {255, 0, 254}},  // hue 300: the last row
      {2, 0, {255, 0, 0}},                                                  // no labels: hue 0
  };
  for (const auto& c : cases) {
    const Rgba got = detection_class_colour(c.class_id, c.labels);
    EXPECT_EQ((std::array<int, 3>{got.r, got.g, got.b}), c.rgb) << c.class_id << " of " << c.labels;
    EXPECT_EQ(got.a, 255);
  }
}

// Scores from 99.5 up round to three digits, so two significant digits print in exponent form.
TEST(DetectionScoreTextTest, TwoSignificantDigits) {
  const std::pair<float, const char*> cases[] = {{80.0f, "80"},     {87.3f, "87"},  {99.5f, "1e+02"},
                                                 {100.0f, "1e+02"}, {7.25f, "7.2"}, {0.5f, "0.5"}};
  for (const auto& [score, text] : cases) EXPECT_EQ(detection_score_text(score), text) << score;
}

using Pixel = std::array<int, 4>;

// Reads four bytes per pixel, stepping rows by the image's stride rather than by its width.
Pixel pixel_at(const base::Image<unsigned char>& image, int x, int y) {
  const unsigned char* p = image.data() + y * image.stride() + x * image.channels();
  return {p[0], p[1], p[2], p[3]};
}

// `colour` at `alpha` over the opaque `under`, as plain alpha blending
// paints it at full coverage.
Pixel over(Rgba colour, int alpha, Pixel under) {
  // Integer blend: alpha 255 gives the colour, alpha 0 the pixel under it. For example, 0 over 100
  // at 180 gives 100 + (-18000 / 255) = 100 - 70 = 30, since the division truncates.
  auto mix = [&](int c, int u) { return u + (c - u) * alpha / 255; };
  return {mix(colour.r, under[0]), mix(colour.g, under[1]), mix(colour.b, under[2]), 255};
}

void expect_near(Pixel got, Pixel expected, const char* what) {
  // A tolerance of 3 per channel absorbs rounding differences between this blend and the drawing
  // code's.
  for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], expected[c], 3) << what << " channel " << c;
}

TEST_F(ObjectDetectionWorkloadTest, PredictionPicturesOutlineAndTagEachDetection) {
  const auto flat = test_support::png_bytes(test_support::flat_image(200, 120, {100, 100, 100}));
  load({{kDir + "a.b.png", std::string(flat.begin(), flat.end())},
        {kDir + "images.json", test_support::images_json(kDir, {"a.b.png", "p3.png"})}});
  test_support::CurrentDirectory out;
  TestableDetection workload(1141, &settings_);
  // Corners on pixel centres, so one-pixel lines cover whole pixels. b's
  // tag lies partly over a's and is drawn later.
  const Detection a{{50.5f / 200, 30.5f / 120, 150.5f / 200, 100.5f / 120}, 87.3f, 1};
  // a's corners fall on pixel centres 50.5..150.5 by 30.5..100.5 of the 200x120 picture. b's fall
  // on 60.5..170.5 by 34.5..110.5, so b's tag, starting at (60.5, 34.5), overlaps a's.
  const Detection b{{60.5f / 200, 34.5f / 120, 170.5f / 200, 110.5f / 120}, 100.0f, 2};
  // Only a.b.png has detections; p3.png is listed in images.json but missing from the map.
  workload.write_predictions({{kDir + "a.b.png", {a, b}}});

  // "a.b.png" is written as "a_prediction.png", so the stem ends at the name's first dot.
  const base::Image<unsigned char> picture = test_support::read_png_file("a_prediction.png");
  ASSERT_EQ(picture.width(), 200);
  ASSERT_EQ(picture.height(), 120);
  ASSERT_EQ(picture.format(), base::kImageFormatRGBA);
  const Pixel gray = {100, 100, 100, 255};
  const Rgba colour_a = detection_class_colour(1, 3);
  const Rgba colour_b = detection_class_colour(2, 3);
  // Tags are painted at alpha 180 over whatever lies beneath.
  const Pixel tag_a = over(colour_a, 180, gray);

  // Columns 50 and 150 lie on a's vertical edges; row 80 lies between its top and bottom.
  expect_near(pixel_at(picture, 50, 80), over(colour_a, 255, gray), "a's left edge");
  expect_near(pixel_at(picture, 150, 80), over(colour_a, 255, gray), "a's right edge");
  expect_near(pixel_at(picture, 170, 60), over(colour_b, 255, gray), "b's right edge");
  for (const auto& [x, y] : {std::pair{100, 80}, {190, 5}, {5, 115}})
    expect_near(pixel_at(picture, x, y), gray, "away");

  // a's tag: from the box's corner, the text's width plus 3 pixels either
  // side wide, 12 high; b's tag is painted over it.
  const double width_a = PredictionCanvas::text_width(6.0, "a: 87");
  // a's tag runs from 50.5 to 50.5 + text width + 6. The checks just inside and just past its
  // rounded-up end bound that width.
  const int tag_end = static_cast<int>(std::ceil(50.5 + width_a + 6));
  expect_near(pixel_at(picture, 51, 33), tag_a, "a's tag");
  expect_near(pixel_at(picture, tag_end - 2, 32), tag_a, "a's tag, right end");
  expect_near(pixel_at(picture, tag_end + 1, 32), gray, "right of a's tag");
  // (61, 41) lies inside both tags, b's at rows 34.5..46.5 and a's at 30.5..42.5, so b's colour is
  // blended over a's already blended tag.
  expect_near(pixel_at(picture, 61, 41), over(colour_b, 180, tag_a), "b's tag over a's");

  // b's text "b: 1e+02" in black: dark strokes inside its tag, none beside.
  const int text_end = static_cast<int>(63.5 + PredictionCanvas::text_width(6.0, "b: 1e+02"));
  int dark = 0;
  for (int y = 36; y <= 45; ++y) {
    // Green below 90 marks a dark stroke. The gray and the tag colours under the text keep green
    // at 90 or more.
    for (int x = 63; x <= text_end + 1; ++x) dark += pixel_at(picture, x, y)[1] < 90 ? 1 : 0;
  }
  EXPECT_GT(dark, 25);
  // On row 41, from just right of the text to b's right edge, no pixel is dark.
  for (int x = text_end + 2; x < 170; ++x) EXPECT_GE(pixel_at(picture, x, 41)[1], 90) << x;

  // A picture missing from the map is written as it is.
  EXPECT_EQ(test_support::read_png_file("p3_prediction.png").width(), 2);
}

}  // namespace
}  // namespace tarvo

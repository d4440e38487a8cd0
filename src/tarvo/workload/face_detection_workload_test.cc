/*
 * Checks the face detector's grid and box decoding directly, then drives FaceDetectionWorkload
 * through a fake interpreter over three 640 x 640 pictures. Each workload test calls load() to
 * place the files, builds a TestableFaces and calls fake_setup to give it the model's tensor
 * descriptions. It then scripts the fake's outputs per run and calls run_iteration before
 * validate. The fake reuses its scripted outputs in turn when runs outnumber them. Every reference
 * face is an anchor itself, so a zero-offset output that scores that anchor reproduces its
 * reference exactly.
 */
#include "tarvo/workload/face_detection_workload.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "base/asset_cache.h"
#include "base/image/convert.h"
#include "base/json_value.h"
#include "tarvo/error.h"
#include "tarvo/inference/data_type.h"
#include "testing/current_directory.h"
#include "testing/fake_interpreter.h"
#include "testing/image_files.h"
#include "testing/workload_harness.h"

namespace tarvo {
namespace {

using test_support::describe;
using test_support::FakeInterpreter;
using test_support::tensor_bytes;

// Picture names in images.json and the keys of validation.json carry this prefix.
const std::string kDir = "workload/face-detection/";
// 80 x 80 x 2 + 40 x 40 x 2 + 20 x 20 x 2 = 12800 + 3200 + 800; the first 12800 belong to the
// finest level, which is why anchor_at starts counting there.
constexpr int kAnchors = 16800;

using TestableFaces = test_support::FakeModel<FaceDetectionWorkload>;

// Listed as scores, landmarks, boxes rather than in the workload's own order, so setup must find
// each output by its shape; the type parameter lets the int8 test reuse the same shapes.
std::vector<TensorDescription> model_outputs(int data_type = kDataTypeFloat32) {
  return {describe("scores", data_type, {1, kAnchors, 2}),
          describe("landmarks", data_type, {1, kAnchors, 10}),
          describe("boxes", data_type, {1, kAnchors, 4})};
}

// The 128-pixel anchor of cell (row, column) of the 40 x 40 level.
int anchor_at(int row, int column) { return 12800 + (row * 40 + column) * 2 + 1; }

// One reference face in validation.json's layout with a fixed confidence; the doubled braces are
// fmt's escapes for literal braces.
std::string box_json(const BoundingBox& b) {
  return fmt::format(R"({{"x1": {}, "y1": {}, "x2": {}, "y2": {}, "confidence": 0.9}})", b.x1, b.y1, b.x2,
                     b.y2);
}

// One run's outputs in the model's order (scores, landmarks, boxes): all
// offsets 0, so a face is its anchor, and the given face scores.
std::vector<std::string> run_outputs(const std::vector<std::pair<int, float>>& faces) {
  // Two scores per anchor, interleaved: index 2 x anchor + 1 is the face score. For example,
  // anchor_at(10, 10) = 13621 sets index 27243.
  std::vector<float> scores(2 * kAnchors, 0.0f);
  for (const auto& [anchor, score] : faces) scores[2 * static_cast<size_t>(anchor) + 1] = score;
  // Landmarks are never read, so an empty string is enough; the order must match model_outputs().
  return {tensor_bytes(scores), std::string(), tensor_bytes(std::vector<float>(4 * kAnchors, 0.0f))};
}

class FaceDetectionWorkloadTest : public test_support::WorkloadTest<> {
 protected:
  void load(const test_support::FileList& changes = {}) {
    // The references come from the grid under test, so a decoded anchor and its reference are the
    // same box.
    const std::vector<BoundingBox> anchors = face_anchors(640, 640);
    // The three pictures share the same bytes; only the scripted outputs tell them apart.
    const std::string picture = test_support::image_file(640, 640, base::kImageFormatRGB, false);
    // p1 holds one face at cell (10, 10), p2 one at (30, 5), and p3 none.
    test_support::FileList files = {
        {kDir + "p1.jpeg", picture},
        {kDir + "p2.jpeg", picture},
        {kDir + "p3.jpeg", picture},
        {kDir + "images.json", test_support::images_json(kDir, {"p1.jpeg", "p2.jpeg", "p3.jpeg"})},
        {kDir + "validation.json",
         R"({"reference": {")" + kDir + "p1.jpeg\": [" +
             box_json(anchors[static_cast<size_t>(anchor_at(10, 10))]) + "], \"" + kDir + "p2.jpeg\": [" +
             box_json(anchors[static_cast<size_t>(anchor_at(30, 5))]) + "], \"" + kDir + "p3.jpeg\": []}}"},
    };
    // `changes` replaces or adds entries before the files are stored.
    load_files(files, changes);
  }
};

// The expected corners come from pixel centres divided by 640.
TEST(FaceAnchorsTest, GridOf640Pixels) {
  const std::vector<BoundingBox> anchors = face_anchors(640, 640);
  ASSERT_EQ(anchors.size(), 16800u);
  // Anchor 0 is centred at 4 px with a size of 16, giving -4/640 to 12/640; anchor 1 has a size of
  // 32, giving -12/640 to 20/640. The last anchor sits in cell (19, 19) of the 32-px level,
  // centred at 624 px with a size of 512, giving 368/640 to 880/640, unclamped.
  const BoundingBox expected[] = {{-0.00625f, -0.00625f, 0.01875f, 0.01875f},
                                  {-0.01875f, -0.01875f, 0.03125f, 0.03125f},
                                  {0.575f, 0.575f, 1.375f, 1.375f}};
  const BoundingBox got[] = {anchors[0], anchors[1], anchors.back()};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(got[i].x1, expected[i].x1) << i;
    EXPECT_FLOAT_EQ(got[i].y1, expected[i].y1) << i;
    EXPECT_FLOAT_EQ(got[i].x2, expected[i].x2) << i;
    EXPECT_FLOAT_EQ(got[i].y2, expected[i].y2) << i;
  }
}

TEST(DecodeFaceDetectionsTest, ThresholdOffsetsAndClamping) {
  const BoundingBox first = face_anchors(640, 640)[0];
  // This is one ulp under the threshold: 0.85 itself passes and this value does not, so the test
  // is "not below".
  const float below = std::nextafter(0.85f, 0.0f);
  std::vector<Detection> found =
      decode_face_detections({{0, 0, 0, 0}, {0, 0, 0, 0}}, {first, first}, {0.85f, below}, 0.85f);
  ASSERT_EQ(found.size(), 1u);
  // The anchor's x1 of -0.00625 is clamped to 0, while x2 is already inside the unit square.
  EXPECT_EQ(found[0].box.x1, 0.0f);
  EXPECT_FLOAT_EQ(found[0].box.x2, 0.01875f);
  EXPECT_EQ(found[0].class_id, 1);
  EXPECT_FLOAT_EQ(found[0].score, 0.85f);

  // Centre by a tenth of the size per unit; size doubles at 5 ln 2.
  found = decode_face_detections({{1, -1, 5 * std::log(2.0f), 0}}, {{0.2f, 0.2f, 0.6f, 0.6f}}, {0.9f}, 0.85f);
  // The box 0.2..0.6 has centre 0.4 and size 0.4. An x offset of 1 moves the centre to 0.44, and
  // exp(0.2 x 5 ln 2) = 2 widens it to 0.8, giving 0.04..0.84. A y offset of -1 moves the centre
  // to 0.36 with size 0.4, giving 0.16..0.56.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].box.x1, 0.04f, 1e-6);
  EXPECT_NEAR(found[0].box.y1, 0.16f, 1e-6);
  EXPECT_NEAR(found[0].box.x2, 0.84f, 1e-6);
  EXPECT_NEAR(found[0].box.y2, 0.56f, 1e-6);
  // Lists of unequal length: only the common part is read.
  EXPECT_EQ(decode_face_detections({{0, 0, 0, 0}, {0, 0, 0, 0}}, {first}, {0.9f, 0.9f}, 0.85f).size(), 1u);
}

TEST_F(FaceDetectionWorkloadTest, SetupFindsTheOutputsByShapeAndRefusesOthers) {
  load();
  TestableFaces workload(1151, &settings_);
  bool ok = false;
  workload.fake_setup({1, 640, 640, 3}, model_outputs(), &ok);
  EXPECT_TRUE(ok);

  std::vector<TensorDescription> odd = model_outputs();
  // No output matches [1, 16800, 4] any more, so the box index is never found and setup throws
  // instead of returning false.
  odd[2] = describe("boxes", kDataTypeFloat32, {1, kAnchors, 5});
  TestableFaces wrong_shape(1151, &settings_);
  try {
    wrong_shape.fake_setup({1, 640, 640, 3}, odd, &ok);
    ADD_FAILURE() << "no exception";
  } catch (const CheckException& e) {
    EXPECT_NE(std::string(e.what()).find("transform_index_ != -1 check failed"), std::string::npos)
        << e.what();
  }

  TestableFaces wrong_size(1151, &settings_);
  // A 320 x 1280 input does not fit the 640 x 640 pictures; setup refuses it with ok false rather
  // than throwing.
  wrong_size.fake_setup({1, 320, 1280, 3}, model_outputs(), &ok);
  EXPECT_FALSE(ok);
}

TEST_F(FaceDetectionWorkloadTest, AccuracyIsTheMeanF1OfTheLatestIteration) {
  load();
  TestableFaces workload(1151, &settings_);
  bool ok = false;
  FakeInterpreter* fake = workload.fake_setup({1, 640, 640, 3}, model_outputs(), &ok);
  ASSERT_TRUE(ok);
  // First iteration: no faces. Second: p1's face (F1 1); p2's face and
  // another far from it (F1 2/3); p3 has no reference faces (0).
  const std::vector<std::string> none = run_outputs({});
  // Runs 1 to 3 make up the first iteration (p1, p2, p3) and runs 4 to 6 the second.
  fake->outputs = {none,
                   none,
                   none,
                   run_outputs({{anchor_at(10, 10), 0.9f}}),
                   run_outputs({{anchor_at(30, 5), 0.95f}, {anchor_at(5, 30), 0.9f}}),
                   run_outputs({{anchor_at(20, 20), 0.9f}})};
  int64_t items = 0;
  ASSERT_TRUE(workload.run_iteration(items));
  EXPECT_EQ(items, 3);
  // A picture without predictions scores 0 even when it has no references either, as p3 does here.
  EXPECT_EQ(workload.validate(), 0.0);
  ASSERT_TRUE(workload.run_iteration(items));
  // Only the second iteration counts. For p2, precision is 1/2 and recall is 1, so F1 is 2/3; the
  // mean is 5/9.
  EXPECT_NEAR(workload.validate(), (1.0 + 2.0 / 3.0 + 0.0) / 3.0, 1e-6);

  // The second run of the next iteration fails. run_iteration then returns false and leaves items
  // at its earlier value.
  fake->fail_at = fake->runs + 2;
  EXPECT_FALSE(workload.run_iteration(items));
  EXPECT_EQ(items, 3);
}

TEST_F(FaceDetectionWorkloadTest, Int8OutputsAreDequantizedWithFixedConstants) {
  load();
  for (int value : {217, 216}) {
    // 217/255 is about 0.851 and 216/255 about 0.847, straddling the 0.85 threshold.
    const auto byte = static_cast<uint8_t>(value);
    TestableFaces workload(1153, &settings_);
    bool ok = false;
    FakeInterpreter* fake = workload.fake_setup({1, 640, 640, 3}, model_outputs(kDataTypeInt8), &ok);
    ASSERT_TRUE(ok);
    std::vector<uint8_t> scores(2 * kAnchors, 0);
    scores[2 * static_cast<size_t>(anchor_at(10, 10)) + 1] = byte;
    // Offset byte 95 is 0.12: a face within an overlap of 0.75 of its anchor.
    fake->outputs = {{tensor_bytes(scores), std::string(), std::string(4 * kAnchors, '\x5f')}};
    int64_t items = 0;
    ASSERT_TRUE(workload.run_iteration(items));
    // p1's face is found only when 217/255 passes 0.85.
    EXPECT_NEAR(workload.validate(), byte == 217 ? 1.0 / 3.0 : 0.0, 1e-6) << int{byte};
  }
}

TEST_F(FaceDetectionWorkloadTest, SavedValidationFileServesAsReference) {
  load();
  test_support::CurrentDirectory out;
  settings_.save_validation = true;
  TestableFaces workload(1153, &settings_);
  bool ok = false;
  FakeInterpreter* fake = workload.fake_setup({1, 640, 640, 3}, model_outputs(), &ok);
  ASSERT_TRUE(ok);
  // Both faces go to every picture, and the two are far apart, so neither is suppressed.
  fake->outputs = {run_outputs({{anchor_at(10, 10), 0.9f}, {anchor_at(30, 30), 0.95f}})};
  int64_t items = 0;
  ASSERT_TRUE(workload.run_iteration(items));
  workload.validate();

  // The file name carries the workload id and is written to the current directory set by `out`.
  const std::string text = test_support::read_file("face_detection_1153.json");
  base::JSONValue reference = base::JSONValue::parse_text(text).object_get("reference");
  EXPECT_EQ(reference.keys(),
            (std::vector<std::string>{kDir + "p1.jpeg", kDir + "p2.jpeg", kDir + "p3.jpeg"}));
  base::JSONValue p1 = reference.object_get(kDir + "p1.jpeg");
  ASSERT_EQ(p1.size(), 2u);
  // The saved entries use the same keys as the references, so the file can be read back as
  // validation.json.
  EXPECT_EQ(p1.array_get(0).keys(), (std::vector<std::string>{"x1", "y1", "x2", "y2", "confidence"}));
  EXPECT_FLOAT_EQ(p1.array_get(0).object_get("confidence").get_float(), 0.95f);  // best first

  // Now every picture, p3 included, has the two scripted faces as its references, so a rerun with
  // the same outputs scores 1.
  load({{kDir + "validation.json", text}});
  settings_.save_validation = false;
  TestableFaces again(1153, &settings_);
  FakeInterpreter* fake2 = again.fake_setup({1, 640, 640, 3}, model_outputs(), &ok);
  fake2->outputs = fake->outputs;
  ASSERT_TRUE(again.run_iteration(items));
  EXPECT_DOUBLE_EQ(again.validate(), 1.0);
}

using Pixel = std::array<int, 4>;

// Reads four samples per pixel, which is valid only for RGBA; the row offset goes through the
// stride.
Pixel pixel_at(const base::Image<unsigned char>& image, int x, int y) {
  const unsigned char* p = image.data() + y * image.stride() + x * image.channels();
  return {p[0], p[1], p[2], p[3]};
}

// Half of a one-pixel line's colour over the gray 100 of the flat picture.
bool half_green(Pixel p) { return p[1] > 160 && p[1] < 195 && p[0] < 65 && p[2] < 65; }
// The tolerance of 2 absorbs JPEG loss in the flat gray.
bool gray(Pixel p) { return std::abs(p[0] - 100) <= 2 && std::abs(p[1] - 100) <= 2 && p[3] == 255; }

TEST_F(FaceDetectionWorkloadTest, PredictionPicturesOutlineEachFaceInGreen) {
  // A flat gray replaces p1 and p3 so the outline stands out; p2 keeps the test picture.
  const auto flat = test_support::jpeg_bytes(test_support::flat_image(640, 640, {100, 100, 100}), 90);
  load({{kDir + "p1.jpeg", std::string(flat.begin(), flat.end())},
        {kDir + "p3.jpeg", std::string(flat.begin(), flat.end())}});
  test_support::CurrentDirectory out;
  TestableFaces workload(1151, &settings_);
  // p1: the middle square; p3: the whole picture, its stroke half outside;
  // p2 is not in the map.
  workload.write_predictions({{kDir + "p1.jpeg", {{{0.25f, 0.25f, 0.75f, 0.75f}, 0.9f, 1}}},
                              {kDir + "p3.jpeg", {{{0.0f, 0.0f, 1.0f, 1.0f}, 0.9f, 1}}}});

  // The file is named after the picture's stem, without its directory.
  const base::Image<unsigned char> p1 = test_support::read_png_file("p1_prediction.png");
  ASSERT_EQ(p1.width(), 640);
  ASSERT_EQ(p1.height(), 640);
  ASSERT_EQ(p1.format(), base::kImageFormatRGBA);
  // The outline is one pixel wide, centred on the square from (160, 160) to
  // (480, 480): the two pixels either side of each edge take half its colour.
  for (const auto& [x, y] :
       {std::pair{159, 320}, {160, 320}, {479, 320}, {480, 320}, {320, 159}, {320, 480}}) {
    EXPECT_TRUE(half_green(pixel_at(p1, x, y))) << x << "," << y;
  }
  // One pixel further in or out and the centre stay gray: the square is outlined, not filled.
  for (const auto& [x, y] : {std::pair{158, 320}, {161, 320}, {320, 320}, {10, 10}, {320, 482}}) {
    EXPECT_TRUE(gray(pixel_at(p1, x, y))) << x << "," << y;
  }

  const base::Image<unsigned char> p3 = test_support::read_png_file("p3_prediction.png");
  ASSERT_EQ(p3.width(), 640);
  // The box edges are at 0 and 640, so only the inner half of the stroke falls on columns 0 and
  // 639 and row 639.
  EXPECT_TRUE(half_green(pixel_at(p3, 0, 320)));
  EXPECT_TRUE(half_green(pixel_at(p3, 639, 320)));
  EXPECT_TRUE(half_green(pixel_at(p3, 320, 639)));
  EXPECT_TRUE(gray(pixel_at(p3, 1, 320)));

  // Without faces the picture is only made RGBA.
  const base::Image<unsigned char> p2 = test_support::read_png_file("p2_prediction.png");
  // p2 gets no boxes, so its file matches the stored picture converted to RGBA byte for byte.
  const base::Image<unsigned char> stored = base::convert_rgba(
      base::AssetCache::instance().load_image(kDir + "p2.jpeg", static_cast<base::ImageFormat>(1), 1));
  ASSERT_EQ(p2.sample_count(), stored.sample_count());
  EXPECT_EQ(std::memcmp(p2.data(), stored.data(), stored.sample_count()), 0);
}

TEST_F(FaceDetectionWorkloadTest, ValidationWritesThePredictionPicturesWhenAsked) {
  load();
  test_support::CurrentDirectory out;
  // The pass without the setting comes first; in the other order, files from the first pass would
  // still be there.
  for (bool asked : {false, true}) {
    settings_.save_visualization = asked;
    TestableFaces workload(1151, &settings_);
    bool ok = false;
    FakeInterpreter* fake = workload.fake_setup({1, 640, 640, 3}, model_outputs(), &ok);
    ASSERT_TRUE(ok);
    fake->outputs = {run_outputs({{anchor_at(10, 10), 0.9f}})};
    int64_t items = 0;
    ASSERT_TRUE(workload.run_iteration(items));
    // The accuracy is the same either way, so drawing does not change the scored faces.
    EXPECT_NEAR(workload.validate(), 1.0 / 3.0, 1e-6);
    for (const char* name : {"p1_prediction.png", "p2_prediction.png", "p3_prediction.png"}) {
      EXPECT_EQ(std::filesystem::exists(name), asked) << name;
    }
  }
}

}  // namespace
}  // namespace tarvo

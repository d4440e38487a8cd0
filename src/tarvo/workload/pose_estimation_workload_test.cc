/*
 * Drives PoseEstimationWorkload through FakeModel and a FakeInterpreter. load() stores ten
 * pictures and a validation.json under the workload's folder, and fake_setup checks the declared
 * input and output tensors. run_once queues one pcm map per picture, runs one iteration and
 * returns validate()'s accuracy. The tests cover how setup tells the two outputs apart and which
 * outputs it refuses, how decode_pose_keypoints picks one cell per channel, and which reference
 * keypoints image_similarities scores. They also check that a saved validation file works as a
 * reference and what the prediction pictures show.
 */
#include "tarvo/workload/pose_estimation_workload.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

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

// Cells per side of both outputs. A 368-pixel picture spreads over 46 cells of 8 pixels, so row r,
// column c decodes to x = 8c, y = 8r.
constexpr int kGrid = 46;
// Channels of the pcm output. The tests expect 19 decoded keypoints and 19 names per saved
// picture.
constexpr int kChannels = 19;
// Channel indices into the pcm map, which also index kKeypointNames. The saved file's last name is
// "Bkg", so kBkg = 18 is the last channel.
constexpr int kNose = 0;
constexpr int kNeck = 1;
constexpr int kREye = 14;
constexpr int kBkg = 18;

// Exposes which output slot setup picked for each tensor, so tests can check the choice and fill
// the right slot of the fake's outputs.
class TestablePose : public test_support::FakeModel<PoseEstimationWorkload> {
 public:
  using FakeModel::FakeModel;
  int paf_index() const { return paf_index_; }
  int pcm_index() const { return pcm_index_; }
};

// The two output shapes differ only in their last dimension (38 here, kChannels for pcm), and that
// is what setup goes by.
TensorDescription paf(int data_type = kDataTypeFloat32) {
  return describe("paf", data_type, {1, kGrid, kGrid, 38});
}
TensorDescription pcm(int data_type = kDataTypeFloat32) {
  return describe("pcm", data_type, {1, kGrid, kGrid, kChannels});
}

// One non-zero cell of a pcm map; every other cell stays 0.
struct Peak {
  int channel;
  int row;
  int column;
  float value;
};

// One confidence map: every element 0 but the peaks.
std::vector<float> heat_map(const std::vector<Peak>& peaks) {
  // 46 × 46 × 19 = 40204 floats.
  std::vector<float> map(static_cast<size_t>(kGrid * kGrid * kChannels), 0.0f);
  for (const Peak& p : peaks)
    map[static_cast<size_t>((p.row * kGrid + p.column) * kChannels + p.channel)] = p.value;
  return map;
}

// validation.json giving each picture a nose at (80, 40) and a right eye at
// (72, 32) of confidence 0.9, every other keypoint (0, 0) at 0.05; the
// last picture has no keypoint above 0.05.
std::string references_json() {
  base::JSONValue reference = base::JSONValue::make_object();
  for (size_t i = 0; i < kPoseImages.size(); ++i) {
    base::JSONValue picture = base::JSONValue::make_object();
    for (size_t k = 0; k < kKeypointNames.size(); ++k) {
      // The last picture (i + 1 == size) gets every keypoint at 0.05. That is below the 0.1 that
      // image_similarities needs, so it has nothing to score and scores 0.
      const bool placed = i + 1 < kPoseImages.size() && (k == kNose || k == kREye);
      base::JSONValue entry = base::JSONValue::make_object();
      entry.object_set("x", base::JSONValue::make_integer(placed ? (k == kNose ? 80 : 72) : 0));
      entry.object_set("y", base::JSONValue::make_integer(placed ? (k == kNose ? 40 : 32) : 0));
      entry.object_set("confidence", base::JSONValue::make_real(placed ? 0.9 : 0.05));
      picture.object_set(kKeypointNames[k], entry);
    }
    reference.object_set(kPoseImages[i], picture);
  }
  base::JSONValue root = base::JSONValue::make_object();
  root.object_set("reference", reference);
  // The same "reference" layout that the workload saves, so SavedValidationFileServesAsReference
  // can feed the saved text back through load().
  return root.dump();
}

// A 368 x 368 JPEG of one gray (40, 40, 40).
std::string flat_picture() {
  // A uniform gray keeps blended colours predictable; at quality 90 the decoded gray stays within
  // the 38 to 42 that the drawing test allows.
  const test_support::Bytes bytes =
      test_support::jpeg_bytes(test_support::flat_image(368, 368, {40, 40, 40}), 90);
  return std::string(bytes.begin(), bytes.end());
}

// The peaks that decode to the references above on a 368 x 368 picture.
std::vector<Peak> matching_peaks() { return {{kNose, 5, 10, 0.8f}, {kREye, 4, 9, 0.7f}}; }

class PoseEstimationWorkloadTest : public test_support::WorkloadTest<> {
 protected:
  // Every picture name gets the same picture. flat swaps the test image for the uniform gray so
  // that drawn colours can be predicted.
  void load(const std::string& validation = references_json(), bool flat = false) {
    const std::string picture =
        flat ? flat_picture() : test_support::image_file(368, 368, base::kImageFormatRGB, false);
    test_support::FileList files = {{"workload/pose-estimation/validation.json", validation}};
    for (const char* name : kPoseImages) files.emplace_back(name, picture);
    load_files(files);
  }

  // Runs one iteration whose every picture gets `peaks` in its confidence
  // map, except picture `odd` which gets `odd_peaks`; returns the accuracy.
  static double run_once(TestablePose& workload, FakeInterpreter* fake, const std::vector<Peak>& peaks,
                         int odd = -1, const std::vector<Peak>& odd_peaks = {}) {
    // Clearing the queue and the run counter makes each call start with exactly ten fresh runs.
    fake->outputs.clear();
    for (int i = 0; i < 10; ++i) {
      // Two output slots, but only the one at pcm_index is filled; the other stays an empty
      // string.
      std::vector<std::string> run(2);
      run[static_cast<size_t>(workload.pcm_index())] = tensor_bytes(heat_map(i == odd ? odd_peaks : peaks));
      fake->outputs.push_back(run);
    }
    fake->runs = 0;
    int64_t items = 0;
    EXPECT_TRUE(workload.run_iteration(items));
    EXPECT_EQ(items, 10);
    return workload.validate();
  }
};

TEST_F(PoseEstimationWorkloadTest, SetupTellsTheOutputsApartByShapeInEitherOrder) {
  load();
  struct Case {
    std::vector<TensorDescription> outputs;
    int paf_index;
    int pcm_index;
  };
  // The same two tensors in both orders must give swapped indices and the same accuracy.
  for (const Case& c : {Case{{paf(), pcm()}, 0, 1}, Case{{pcm(), paf()}, 1, 0}}) {
    TestablePose workload(1131, &settings_);
    bool ok = false;
    FakeInterpreter* fake = workload.fake_setup({1, 368, 368, 3}, c.outputs, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(workload.paf_index(), c.paf_index);
    EXPECT_EQ(workload.pcm_index(), c.pcm_index);
    // Nine pictures score 1 and the tenth, with no reference keypoint, 0.
    EXPECT_NEAR(run_once(workload, fake, matching_peaks()), 0.9, 1e-6);
  }

  struct Refused {
    std::vector<TensorDescription> outputs;
    const char* check;
  };
  // The expected messages show the order of the checks. If output 0 is not the paf shape, output 0
  // must match pcm_shape and then output 1 paf_shape. Otherwise output 1 must match pcm_shape. An
  // 18-channel tensor matches neither.
  for (const Refused& c : {Refused{{pcm(), pcm()}, "output_descriptions[1].shape() == paf_shape"},
                           Refused{{paf(), paf()}, "output_descriptions[1].shape() == pcm_shape"},
                           Refused{{paf(), describe("x", kDataTypeFloat32, {1, 46, 46, 18})},
                                   "output_descriptions[1].shape() == pcm_shape"},
                           Refused{{describe("x", kDataTypeFloat32, {1, 46, 46, 18}), paf()},
                                   "output_descriptions[0].shape() == pcm_shape"}}) {
    TestablePose workload(1131, &settings_);
    bool ok = false;
    try {
      workload.fake_setup({1, 368, 368, 3}, c.outputs, &ok);
      // Reached only when setup returns instead of throwing.
      ADD_FAILURE() << "no exception for " << c.check;
    } catch (const CheckException& e) {
      EXPECT_NE(std::string(e.what()).find(c.check), std::string::npos) << e.what();
    }
  }
}

TEST_F(PoseEstimationWorkloadTest, PicturesOfAnotherSizeThanTheInputFailSetup) {
  load();
  // The second has as many pixels as the pictures, laid out otherwise.
  for (const std::vector<int>& shape : {std::vector<int>{1, 320, 320, 3}, std::vector<int>{1, 184, 736, 3}}) {
    TestablePose workload(1131, &settings_);
    bool ok = true;
    // ok starts true, so false proves setup cleared it. A wrong picture size is reported through
    // ok, not by a CheckException.
    workload.fake_setup(shape, {paf(), pcm()}, &ok);
    EXPECT_FALSE(ok) << shape_text(shape);
  }
}

TEST(DecodePoseKeypointsTest, FirstCellOfTheLargestValueAtItsTopLeftPixel) {
  // Channel 0: two equal largest values in different rows, the upper wins.
  // Channel 1: two in one row, the left wins. Channel 2: column 7 of 46 on
  // a 368-pixel picture is x = 56. Channel 3: nothing above 0.
  std::vector<float> map = heat_map({{0, 20, 3, 0.5f},
                                     {0, 30, 1, 0.5f},
                                     {1, 9, 40, 0.7f},
                                     {1, 9, 12, 0.7f},
                                     {2, 11, 7, 0.25f},
                                     {3, 2, 2, -0.5f}});
  // Decodes 46 × 46 cells of 19 channels onto a 368 × 368 picture; each pair is (x, y).
  const PoseKeypoints decoded =
      decode_pose_keypoints(map.data(), kDataTypeFloat32, kGrid, kGrid, kChannels, 368, 368);
  ASSERT_EQ(decoded.coordinates.size(), 19u);
  // Row 20, column 3 gives (24, 160). In a tie the earlier cell in row-major order wins, so row 30
  // loses.
  EXPECT_EQ(decoded.coordinates[0], std::make_pair(24, 160));
  EXPECT_EQ(decoded.coordinates[1], std::make_pair(96, 72));
  EXPECT_EQ(decoded.coordinates[2], std::make_pair(56, 88));
  EXPECT_FLOAT_EQ(decoded.confidences[2], 0.25f);
  // With -0.5 as the only non-zero value, no cell beats 0, and the keypoint keeps its starting
  // point and confidence.
  EXPECT_EQ(decoded.coordinates[3], std::make_pair(0, 0));
  EXPECT_EQ(decoded.confidences[3], 0.0f);
}

TEST(DecodePoseKeypointsTest, DataTypes) {
  std::vector<uint8_t> bytes(static_cast<size_t>(kGrid * kGrid * kChannels), 0);
  // Row 3, column 4, channel 5 set to the largest byte.
  bytes[static_cast<size_t>((3 * kGrid + 4) * kChannels + 5)] = 255;
  const PoseKeypoints quantized =
      decode_pose_keypoints(bytes.data(), kDataTypeInt8, kGrid, kGrid, kChannels, 368, 368);
  EXPECT_EQ(quantized.confidences[5], 1.0f);
  // The byte 255 reads as confidence 1.0; column 4 and row 3 give x = 32, y = 24.
  EXPECT_EQ(quantized.coordinates[5], std::make_pair(32, 24));

  // Half-precision maps are not read: every keypoint stays (0, 0) at 0.
  std::vector<uint16_t> halves(static_cast<size_t>(kGrid * kGrid * kChannels), 0x3C00);  // 1.0
  const PoseKeypoints half =
      decode_pose_keypoints(halves.data(), kDataTypeFloat16, kGrid, kGrid, kChannels, 368, 368);
  for (size_t k = 0; k < 19; ++k) {
    EXPECT_EQ(half.coordinates[k], std::make_pair(0, 0));
    EXPECT_EQ(half.confidences[k], 0.0f);
  }
}

TEST_F(PoseEstimationWorkloadTest, KeypointSimilarity) {
  TestablePose workload(1131, &settings_);
  std::vector<float> variances;
  // Each variance is (2σ)²; a sigma of 0.05 gives 0.01.
  for (float sigma : kKeypointSigmas) variances.push_back(static_cast<float>(std::pow(2.0 * sigma, 2)));
  auto keypoints = [](std::vector<std::pair<int, int>> at, std::vector<float> confidences) {
    return PoseKeypoints{std::move(at), std::move(confidences)};
  };
  const std::vector<std::pair<int, int>> origin(19, {100, 100});
  std::vector<std::pair<int, int>> moved = origin;
  // Every keypoint one pixel to the right of the reference.
  for (auto& p : moved) p.first += 1;

  struct Case {
    const char* what;
    PoseKeypoints predicted;
    PoseKeypoints reference;
    float similarity;
  };
  std::vector<float> only_nose(19, 0.0f);
  only_nose[kNose] = 0.1f;
  std::vector<float> nose_below(19, 0.0f);
  nose_below[kNose] = 0.09f;
  std::vector<float> only_unscored(19, 0.0f);
  only_unscored[kNeck] = 1.0f;
  only_unscored[kBkg] = 1.0f;
  std::vector<float> all(19, 1.0f);
  std::vector<std::pair<int, int>> neck_and_bkg_away = origin;
  neck_and_bkg_away[kNeck] = {0, 0};
  neck_and_bkg_away[kBkg] = {0, 0};
  // Predictions always carry confidence 1 here, so in these cases only the reference confidences
  // decide which keypoints count. A picture with nothing counted scores 0.
  const std::vector<Case> cases = {
      {"on the reference", keypoints(origin, all), keypoints(origin, all), 1.0f},
      {"reference confidence exactly 0.1 counts", keypoints(origin, all), keypoints(origin, only_nose), 1.0f},
      {"0.09 leaves it out", keypoints(origin, all), keypoints(origin, nose_below), 0.0f},
      {"Neck and Bkg never count", keypoints(origin, all), keypoints(origin, only_unscored), 0.0f},
      {"Neck and Bkg away change nothing", keypoints(neck_and_bkg_away, all), keypoints(origin, all), 1.0f},
  };
  for (const Case& c : cases) {
    PoseKeypointMap predicted{{kPoseImages[0], c.predicted}};
    PoseKeypointMap reference{{kPoseImages[0], c.reference}};
    // One similarity per picture of the maps.
    const std::vector<float> got = workload.image_similarities(predicted, reference, variances);
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_FLOAT_EQ(got[0], c.similarity) << c.what;
  }

  // One pixel away scores under 1e-9 for every sigma and scale.
  PoseKeypointMap predicted;
  PoseKeypointMap reference;
  for (const char* name : kPoseImages) {
    predicted[name] = keypoints(moved, all);
    reference[name] = keypoints(origin, all);
  }
  for (float similarity : workload.image_similarities(predicted, reference, variances)) {
    EXPECT_LT(similarity, 1e-9f);
  }
}

TEST_F(PoseEstimationWorkloadTest, AccuracyDividesByTenPicturesAndFollowsTheLatestIteration) {
  load();
  TestablePose workload(1131, &settings_);
  bool ok = false;
  FakeInterpreter* fake = workload.fake_setup({1, 368, 368, 3}, {paf(), pcm()}, &ok);
  ASSERT_TRUE(ok);
  // Nine pictures score 1 and the last one 0, so 9 / 10.
  EXPECT_NEAR(run_once(workload, fake, matching_peaks()), 0.9, 1e-6);
  // The third picture's nose one cell to the right: that picture scores 1/2.
  EXPECT_NEAR(run_once(workload, fake, matching_peaks(), 2, {{kNose, 5, 11, 0.8f}, {kREye, 4, 9, 0.7f}}),
              0.85, 1e-6);
  // With no peaks every keypoint decodes to (0, 0) at 0. The accuracy drops to 0 instead of
  // averaging with the earlier iterations.
  EXPECT_EQ(run_once(workload, fake, {}), 0.0);

  fake->runs = 0;
  // With fail_at set to 4 the fake fails during the iteration; run_iteration returns false, yet
  // the item count still comes back as 10.
  fake->fail_at = 4;
  int64_t items = 0;
  EXPECT_FALSE(workload.run_iteration(items));
  EXPECT_EQ(items, 10);
}

TEST_F(PoseEstimationWorkloadTest, SavedValidationFileServesAsReference) {
  load();
  test_support::CurrentDirectory out;
  // The saved file is named after the number given to the constructor, here
  // pose_estimation_1132.json.
  settings_.save_validation = true;
  TestablePose workload(1132, &settings_);
  bool ok = false;
  FakeInterpreter* fake = workload.fake_setup({1, 368, 368, 3}, {pcm(), paf()}, &ok);
  ASSERT_TRUE(ok);
  // Nose decodes to (24, 56) at 0.6, neck to (24, 72) at 0.5 and Bkg to (0, 0) at 1.0; every other
  // channel stays (0, 0) at 0.
  const std::vector<Peak> peaks = {{kNose, 7, 3, 0.6f}, {kNeck, 9, 3, 0.5f}, {kBkg, 0, 0, 1.0f}};
  run_once(workload, fake, peaks);

  const std::string text = test_support::read_file("pose_estimation_1132.json");
  base::JSONValue reference = base::JSONValue::parse_text(text).object_get("reference");
  EXPECT_EQ(reference.keys().size(), 10u);
  base::JSONValue first = reference.object_get(kPoseImages[0]);
  EXPECT_EQ(first.keys().size(), 19u);
  // Names appear in channel order, so Bkg comes last, and each entry lists x, y, confidence in
  // that order.
  EXPECT_EQ(first.keys().back(), "Bkg");
  base::JSONValue nose = first.object_get("Nose");
  EXPECT_EQ(nose.keys(), (std::vector<std::string>{"x", "y", "confidence"}));
  EXPECT_EQ(nose.object_get("x").get_int(), 24);
  EXPECT_EQ(nose.object_get("y").get_int(), 56);
  EXPECT_FLOAT_EQ(nose.object_get("confidence").get_float(), 0.6f);

  // Read back as the reference, only the nose counts: Neck and Bkg never do and the rest were
  // saved at 0. The same peaks put it on the same point, so each picture scores 1 and the accuracy
  // is 1.0.
  load(text);
  settings_.save_validation = false;
  TestablePose again(1132, &settings_);
  FakeInterpreter* fake2 = again.fake_setup({1, 368, 368, 3}, {pcm(), paf()}, &ok);
  EXPECT_DOUBLE_EQ(run_once(again, fake2, peaks), 1.0);
}

using Pixel = std::array<int, 4>;

// Reads four bytes at (x, y), stepping rows by stride, so row padding is skipped.
Pixel pixel(const base::Image<unsigned char>& image, int x, int y) {
  const unsigned char* p = image.data() + y * image.stride() + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Whether each colour sample lies within its [low, high] range.
bool within(const Pixel& p, const Pixel& low, const Pixel& high) {
  // Inclusive bounds on all four samples, alpha included.
  for (size_t c = 0; c < 4; ++c) {
    if (p[c] < low[c] || p[c] > high[c]) return false;
  }
  return true;
}

TEST_F(PoseEstimationWorkloadTest, PredictionPicturesDrawKeypointsAboveTheThresholdAndTheirLimbs) {
  // The flat gray picture, so every drawn colour can be predicted from the blend.
  load(references_json(), true);
  test_support::CurrentDirectory out;
  // Each picture is written as <base name>_prediction.png.
  settings_.save_visualization = true;
  TestablePose workload(1131, &settings_);
  bool ok = false;
  FakeInterpreter* fake = workload.fake_setup({1, 368, 368, 3}, {paf(), pcm()}, &ok);
  ASSERT_TRUE(ok);
  constexpr int kLEar = 17;
  // Nose at (80, 40) and neck at (80, 80) with the limb between them; the
  // right eye at exactly 0.1 and the background are not drawn; the left ear
  // at (0, 0) leaves a quarter disc in the corner. The tenth picture has no
  // keypoint.
  const std::vector<Peak> peaks = {{kNose, 5, 10, 0.8f},
                                   {kNeck, 10, 10, 0.8f},
                                   {kREye, 4, 9, 0.1f},
                                   {kBkg, 30, 30, 1.0f},
                                   {kLEar, 0, 0, 0.5f}};
  // The tenth picture gets no peaks at all.
  run_once(workload, fake, peaks, 9, {});

  const base::Image<unsigned char> drawn = test_support::read_png_file("pe-001_prediction.png");
  ASSERT_EQ(drawn.width(), 368);
  ASSERT_EQ(drawn.height(), 368);
  ASSERT_EQ(drawn.format(), base::kImageFormatRGBA);
  // Bounds for undrawn pixels of the JPEG gray.
  const Pixel gray_low = {38, 38, 38, 255};
  const Pixel gray_high = {42, 42, 42, 255};
  struct Spot {
    const char* what;
    int x;
    int y;
    Pixel low;
    Pixel high;
  };
  // Over gray 40, colour c at alpha a gives about c·a/255 + 40·(255 − a)/255. For the nose disc
  // that is R ≈ 200 + 9 = 209 and B ≈ 80 + 9 = 89. For the limb it is R ≈ 150 + 16 = 166. Where
  // they cross, R ≈ 150 + 209·105/255 ≈ 236 and B ≈ 89·105/255 ≈ 37. Only the limb painted over
  // the disc lands in that range.
  const Spot spots[] = {
      // (255, 0, 102) at alpha 200 over the gray.
      {"inside the nose disc", 83, 40, {195, 0, 75, 255}, {220, 20, 100, 255}},
      // (255, 0, 0) at alpha 150 over the gray.
      {"on the limb", 80, 60, {155, 5, 5, 255}, {180, 30, 30, 255}},
      // The limb over the disc: bluer than the limb alone, less than the disc.
      {"where the limb crosses the disc", 80, 40, {225, 0, 25, 255}, {245, 15, 50, 255}},
      // (204, 51, 153) at alpha 200.
      {"in the corner's quarter disc", 1, 1, {155, 40, 115, 255}, {180, 60, 140, 255}},
      {"the eye at 0.1", 72, 32, gray_low, gray_high},
      {"the background channel", 240, 240, gray_low, gray_high},
      {"past the corner disc", 2, 9, gray_low, gray_high},
      {"far away", 300, 200, gray_low, gray_high},
  };
  // The eye spot staying gray shows that drawing needs confidence above 0.1, while
  // KeypointSimilarity counts a reference of exactly 0.1.
  for (const Spot& s : spots) {
    const Pixel p = pixel(drawn, s.x, s.y);
    EXPECT_TRUE(within(p, s.low, s.high))
        << s.what << ": " << p[0] << ", " << p[1] << ", " << p[2] << ", " << p[3];
  }

  // Without keypoints the tenth picture keeps gray where the first has its nose disc and limb.
  const base::Image<unsigned char> plain = test_support::read_png_file("pe-010_prediction.png");
  ASSERT_EQ(plain.width(), 368);
  EXPECT_TRUE(within(pixel(plain, 83, 40), gray_low, gray_high));
  EXPECT_TRUE(within(pixel(plain, 80, 60), gray_low, gray_high));
}

}  // namespace
}  // namespace tarvo

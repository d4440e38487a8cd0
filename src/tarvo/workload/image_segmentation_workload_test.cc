/*
 * Tests the segmentation helpers directly, and the workload end to end over a fake interpreter.
 * The fixture's load installs five small RGB pictures, a reference PNG for each drawn from
 * kPredicted, and a validations.json that pairs them. ready then sets up a workload whose fake
 * model returns the same float32 scores on every run and runs one iteration, so validate compares
 * class pictures of kPredicted with the installed references. Each case changes single files
 * through load's argument to reach one accuracy, saving or refusal path.
 */
#include "tarvo/workload/image_segmentation_workload.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/image/convert.h"
#include "base/logging.h"
#include "base/png_codec.h"
#include "tarvo/inference/data_type.h"
#include "testing/current_directory.h"
#include "testing/fake_interpreter.h"
#include "testing/image_files.h"
#include "testing/scoped_log_level.h"
#include "testing/tarvo_error_text.h"
#include "testing/temp_dir.h"
#include "testing/workload_harness.h"

namespace tarvo {
namespace {

using test_support::FakeInterpreter;
using test_support::tensor_bytes;

const std::string kDir = "workload/image-segmentation/";
// The grid is 2 rows by 3 columns with 4 classes, so each picture has 6 pixels and each fake
// output holds 24 floats.
constexpr int kHeight = 2;
constexpr int kWidth = 3;
constexpr int kClasses = 4;

// Four class scores a pixel whose best class is c.
std::vector<float> scores_of(const std::vector<int>& classes) {
  std::vector<float> scores;
  for (int c : classes) {
    // The best class gets 0.9 and every other class 0.1 * k, which is at most 0.3: class 0 gives
    // {0.9, 0.1, 0.2, 0.3} and class 3 gives {0, 0.1, 0.2, 0.9}.
    for (int k = 0; k < kClasses; ++k) scores.push_back(k == c ? 0.9f : 0.1f * static_cast<float>(k));
  }
  return scores;
}

// The PNG file of a kWidth x kHeight picture in the classes' colours.
std::string reference_png(const std::vector<int>& classes, int width = kWidth, int height = kHeight) {
  // Rows aligned to 1 are packed, so the channels of pixel p sit at p * 3.
  base::Image<unsigned char> picture(width, height, base::kImageFormatRGB, 1);
  for (int p = 0; p < width * height; ++p) {
    // The class list repeats when it is shorter than the picture; a list of 6 fills a 3 x 2
    // picture exactly.
    std::array<uint8_t, 3> colour = class_colour(classes[static_cast<size_t>(p) % classes.size()], kClasses);
    for (int c = 0; c < 3; ++c) picture.data()[p * 3 + c] = colour[static_cast<size_t>(c)];
  }
  test_support::Bytes bytes = test_support::png_bytes(picture);
  return std::string(bytes.begin(), bytes.end());
}

using TestableSegmentation = test_support::FakeModel<ImageSegmentationWorkload>;

// In row order, the top row holds classes 1, 1, 2 and the bottom row 0, 3, 0.
const std::vector<int> kPredicted = {1, 1, 2, 0, 3, 0};

class ImageSegmentationWorkloadTest : public test_support::WorkloadTest<> {
 protected:
  // Five pictures whose references all hold kPredicted; `changes` replace or
  // add files.
  void load(const test_support::FileList& changes = {}) {
    const std::string picture = test_support::image_file(kWidth, kHeight, base::kImageFormatRGB, false);
    test_support::FileList files;
    std::string table;
    for (int i = 1; i <= 5; ++i) {
      const std::string name = kDir + "is-00" + std::to_string(i) + ".jpeg";
      const std::string reference = kDir + "ref-" + std::to_string(i) + ".png";
      files.push_back({name, picture});
      files.push_back({reference, reference_png(kPredicted)});
      // Written in reverse: the table pairs by the keys' order, not the file's.
      table = "\"" + name + "\": \"" + reference + "\"" + (table.empty() ? "" : ", ") + table;
    }
    // The finished table lists is-005 first, so references() must order by key to return ref-1 for
    // is-001.
    files.push_back({kDir + "validations.json", "{\"validations\": {" + table + "}}"});
    load_files(files, changes);
  }

  // A workload set up over a fake model of the pictures' size whose every
  // run gives `classes`.
  std::unique_ptr<TestableSegmentation> ready(int id, const std::vector<int>& classes) {
    auto workload = std::make_unique<TestableSegmentation>(id, &settings_);
    bool ok = false;
    // An input of {1, 2, 3, 3} and an output of {1, 2, 3, 4} pass every check in prepare_tensors
    // for the 2 x 3 pictures.
    FakeInterpreter* fake = workload->fake_setup(kDataTypeFloat32, {1, kHeight, kWidth, 3}, kDataTypeFloat32,
                                                 {1, kHeight, kWidth, kClasses}, &ok);
    EXPECT_TRUE(ok);
    // One output vector is served for every run, so all five outputs hold the classes given.
    fake->outputs = {{tensor_bytes(scores_of(classes))}};
    int64_t items = 0;
    EXPECT_TRUE(workload->run_iteration(items));
    // One iteration runs the model once per picture, which gives five items.
    EXPECT_EQ(items, 5);
    return workload;
  }
};

// Class 2 of 21 has h = 15 and x = 0.14, giving (204, 96, 61); class 9 has h = 120 and x = 0,
// giving (61, 204, 61); class 20 has h = 285 and x = 0.42, giving (168, 61, 204).
TEST(ClassColourTest, HuesOfTwentyOneClasses) {
  struct Case {
    int c;
    std::array<uint8_t, 3> colour;
  } cases[] = {
      {0, {204, 204, 204}}, {1, {204, 61, 61}},   {2, {204, 96, 61}},
      {9, {61, 204, 61}},   {13, {61, 203, 204}},  // 203: single precision rounds down
      {20, {168, 61, 204}},
  };
  for (const Case& c : cases) EXPECT_EQ(class_colour(c.c, 21), c.colour) << c.c;
  // With two classes the hue step is 300 degrees, yet class 1 still has hue 0.
  EXPECT_EQ(class_colour(1, 2), (std::array<uint8_t, 3>{204, 61, 61}));
}

TEST(ClassPictureTest, EachPixelTakesItsBestClassFromFloatOrUnsignedBytes) {
  // Pixel 0 scores 0.1, 0.5, 0.2 and takes class 1; pixel 1 scores 3, -1, 2 and takes class 0.
  const std::vector<float> floats = {0.1f, 0.5f, 0.2f, /**/ 3.0f, -1.0f, 2.0f};
  const std::vector<uint8_t> bytes = {1, 2, 200, /**/ 130, 129, 0};  // read unsigned: 200 and 130 win
  // Read as signed, 200, 130 and 129 would be negative, and classes 1 and 2 would win instead, so
  // this case tells the two readings apart.
  for (auto [scores, type, classes] :
       {std::tuple{static_cast<const void*>(floats.data()), kDataTypeFloat32, std::array{1, 0}},
        std::tuple{static_cast<const void*>(bytes.data()), kDataTypeInt8, std::array{2, 0}}}) {
    // One row of two pixels with three classes, so the expected colours come from class_colour
    // with 3 classes.
    base::Image<unsigned char> picture = class_picture(scores, type, 1, 2, 3);
    ASSERT_EQ(picture.format(), base::kImageFormatRGB);
    for (int j = 0; j < 2; ++j) {
      std::array<uint8_t, 3> colour = class_colour(classes[static_cast<size_t>(j)], 3);
      EXPECT_EQ((std::array<uint8_t, 3>{picture.data()[3 * j], picture.data()[3 * j + 1],
                                        picture.data()[3 * j + 2]}),
                colour)
          << type << " " << j;
    }
  }
}

TEST_F(ImageSegmentationWorkloadTest, ReferencesPairWithPicturesByTheOrderOfTheirKeys) {
  load();
  TestableSegmentation workload(1121, &settings_);
  // No setup is run: references() only reads the table that load() installed.
  std::vector<std::string> references = workload.references();
  ASSERT_EQ(references.size(), 5u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(references[static_cast<size_t>(i)], kDir + "ref-" + std::to_string(i + 1) + ".png");
  EXPECT_EQ(workload.images().front(), kDir + "is-001.jpeg");
}

TEST_F(ImageSegmentationWorkloadTest, AccuracyComparesTheWholeColourOfEveryPixel) {
  // Picture 2's reference has class 0 (204, 204, 204) where the model says
  // class 1 (204, 61, 61): the same red, another class.
  std::vector<int> other = kPredicted;
  // Pixel 1, in the middle of the top row, changes from class 1 to class 0 in one reference only.
  other[1] = 0;
  load({{kDir + "ref-2.png", reference_png(other)}});
  std::unique_ptr<TestableSegmentation> workload = ready(1121, kPredicted);
  // 5 pictures times 6 pixels make 30 compared pixels, and 1 of them differs.
  EXPECT_DOUBLE_EQ(workload->validate(), 29.0 / 30.0);
}

TEST_F(ImageSegmentationWorkloadTest, SavedPicturesAreTheClassPictureAndItsBlendWithTheInput) {
  load();
  test_support::CurrentDirectory out;
  settings_.save_validation = true;
  settings_.save_visualization = true;
  std::unique_ptr<TestableSegmentation> workload = ready(1123, kPredicted);
  EXPECT_DOUBLE_EQ(workload->validate(), 1.0);
  for (int i = 1; i <= 5; ++i) {
    // References are numbered from 001 and visualizations from 000, so picture i writes
    // is-reference-00i and is-visualization-00(i-1).
    EXPECT_TRUE(std::filesystem::exists("is-reference-00" + std::to_string(i) + ".png")) << i;
    EXPECT_TRUE(std::filesystem::exists("is-visualization-00" + std::to_string(i - 1) + ".png")) << i;
  }
  // For that reason no visualization carries the index 5.
  EXPECT_FALSE(std::filesystem::exists("is-visualization-005.png"));

  // The saved class picture serves as a reference.
  load({{kDir + "ref-1.png", test_support::read_file("is-reference-001.png")}});
  EXPECT_DOUBLE_EQ(ready(1121, kPredicted)->validate(), 1.0);

  // The expected blend is rebuilt from the same input picture converted to RGBA.
  base::Image<unsigned char> input = base::convert_rgba(base::AssetManager::instance().load_image(
      kDir + "is-001.jpeg", static_cast<base::ImageFormat>(1), 256));
  std::string png = test_support::read_file("is-visualization-000.png");
  base::Image<unsigned char> visual =
      base::PNGCodec::decode(reinterpret_cast<const unsigned char*>(png.data()), static_cast<int>(png.size()),
                             static_cast<base::ImageFormat>(1), 256);
  ASSERT_EQ(visual.format(), base::kImageFormatRGBA);
  for (int p = 0; p < kWidth * kHeight; ++p) {
    // Both pictures have rows padded to their stride, so pixels are located through stride(), as
    // in validate.
    const int i = p / kWidth, j = p % kWidth;
    std::array<uint8_t, 3> colour = class_colour(kPredicted[static_cast<size_t>(p)], kClasses);
    const unsigned char* a = input.data() + i * input.stride() + 4 * j;
    const unsigned char* v = visual.data() + i * visual.stride() + 4 * j;
    // This is the same truncating average that validate uses: (input + class colour) / 2 per
    // channel.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(v[c], (a[c] + colour[static_cast<size_t>(c)]) / 2) << p << " " << c;
    // The test expects an opaque alpha, carried over from the converted input.
    EXPECT_EQ(v[3], 255);
  }
}

TEST_F(ImageSegmentationWorkloadTest, ReferencesThatCannotJudgeEveryPixelAreErrors) {
  std::string four;
  // This table pairs only is-001 to is-004, one reference fewer than the five outputs.
  for (int i = 1; i <= 4; ++i) {
    four += std::string(i > 1 ? ", " : "") + "\"" + kDir + "is-00" + std::to_string(i) + ".jpeg\": \"" +
            kDir + "ref-" + std::to_string(i) + ".png\"";
  }
  // Each case changes one file and names the check condition that validate is expected to fail.
  struct Case {
    const char* what;
    test_support::FileList changes;
    const char* condition;
  } cases[] = {
      {"four references",
       {{kDir + "validations.json", "{\"validations\": {" + four + "}}"}},
       "reference_pictures.size() >= outputs_.size()"},
      {"none",
       {{kDir + "validations.json", R"({"validations": {}})"}},
       "reference_pictures.size() >= outputs_.size()"},
      {"a reference a row short",
       {{kDir + "ref-3.png", reference_png(kPredicted, kWidth, kHeight - 1)}},
       "reference.height() == height"},
      {"a gray reference",
       {{kDir + "ref-3.png",
         [] {
           test_support::Bytes bytes = test_support::png_bytes(
               test_support::test_image(kWidth, kHeight, base::kImageFormatGrayscale));
           return std::string(bytes.begin(), bytes.end());
         }()}},
       "reference.format() == base::kImageFormatRGB"},
  };
  for (const Case& c : cases) {
    load(c.changes);
    // Setup succeeds in every case because the pictures and the model are unchanged; only validate
    // reaches the changed files.
    std::unique_ptr<TestableSegmentation> workload = ready(1122, kPredicted);
    EXPECT_EQ(test_support::tarvo_check_condition([&] { workload->validate(); }), c.condition) << c.what;
  }
}

TEST_F(ImageSegmentationWorkloadTest, SetupRefusesModelsWithoutAClassPictureOfThePicturesSize) {
  load();
  // Each model differs from the accepted {1, 2, 3, 3} input and {1, 2, 3, 4} output in one
  // respect: float16 fails the type check, a 3-entry output fails the rank check, K = 0 fails the
  // positivity check, and swapped output rows and columns or an input with H + 1 rows fail the
  // input and output comparison.
  const test_support::ModelShapes cases[] = {
      {"float16 scores", {1, kHeight, kWidth, 3}, kDataTypeFloat16, {1, kHeight, kWidth, kClasses}},
      {"no class dimension", {1, kHeight, kWidth, 3}, kDataTypeFloat32, {1, kHeight, kWidth}},
      {"no classes", {1, kHeight, kWidth, 3}, kDataTypeFloat32, {1, kHeight, kWidth, 0}},
      {"an output grid of another size",
       {1, kHeight, kWidth, 3},
       kDataTypeFloat32,
       {1, kWidth, kHeight, kClasses}},
      {"an input of another size",
       {1, kHeight + 1, kWidth, 3},
       kDataTypeFloat32,
       {1, kHeight, kWidth, kClasses}},
      // Input and output agree, and the pictures' bytes would fill the input.
      {"pictures of another shape than input and output",
       {1, kWidth, kHeight, 3},
       kDataTypeFloat32,
       {1, kWidth, kHeight, kClasses}},
  };
  // In the last case, input {1, 3, 2, 3} and output {1, 3, 2, 4} agree with each other, so the
  // refusal must come from the pictures being 2 rows by 3 columns.
  for (const test_support::ModelShapes& c : cases) {
    TestableSegmentation workload(1121, &settings_);
    test_support::expect_refused(
        [&](bool* ok) { workload.fake_setup(kDataTypeFloat32, c.input, c.output_type, c.output, ok); },
        ":ERROR:", c.what);
  }
}

}  // namespace
}  // namespace tarvo

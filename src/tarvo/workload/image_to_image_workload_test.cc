/*
 * Tests the three image-to-image workloads through one suite parameterised by Kind. Each case
 * builds an archive of 3 x 2 JPEG pictures, references equal to the expected result and a
 * validations.json written with its keys in reverse order, then sets up the workload over a fake
 * model whose output is fixed. It checks validate's score, the files the save options write,
 * validate's errors, setup's refusals and a failed run. Separate tests then pin depth_picture,
 * depth_term, the depth accuracy, the level functions through clamp_level, rgb_result_picture on
 * non-float bytes and mean_ssim.
 */
#include "tarvo/workload/image_to_image_workload.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "tarvo/inference/data_type.h"
#include "tarvo/workload/depth_estimation_workload.h"
#include "tarvo/workload/image_super_resolution_workload.h"
#include "tarvo/workload/style_transfer_workload.h"
#include "testing/current_directory.h"
#include "testing/error_text.h"
#include "testing/fake_interpreter.h"
#include "testing/image_files.h"
#include "testing/scoped_log_level.h"
#include "testing/tarvo_error_text.h"
#include "testing/temp_dir.h"
#include "testing/workload_harness.h"

namespace tarvo {
namespace {

using test_support::describe;
using test_support::FakeInterpreter;
using test_support::tensor_bytes;

// Every input picture is 3 x 2; a kind's output is this size times its scale.
constexpr int kWidth = 3;
constexpr int kHeight = 2;

// PNG bytes as a string, the form the file lists below store.
std::string png_file(const base::Image<unsigned char>& image) {
  test_support::Bytes bytes = test_support::png_bytes(image);
  return std::string(bytes.begin(), bytes.end());
}

// A picture of `width` x `height` whose samples are `samples`, repeated.
base::Image<unsigned char> picture_of(int width, int height, base::ImageFormat format,
                                      const std::vector<unsigned char>& samples) {
  // Alignment 1 leaves no padding, so the loop can walk the samples as one run and repeat
  // `samples` by index modulo its size.
  base::Image<unsigned char> image(width, height, format, 1);
  for (uint64_t i = 0; i < image.sample_count(); ++i) image.data()[i] = samples[i % samples.size()];
  return image;
}

// One of the three workloads as the tests set it up: its pictures (3 x 2),
// its output (depth: one float per pixel at the same size; RGB: three per
// pixel at twice the size for super-resolution), what the fake model gives
// for every picture, and the reference picture that equals the result.
struct Kind {
  int id;  // the SP id
  std::string dir;
  std::string picture_prefix;
  int pictures;
  bool listed;  // images.json names the pictures
  // Multiplies both dimensions of the output: super-resolution's 2 gives a 6 x 4 result.
  int scale;
  base::ImageFormat reference_format;
  std::vector<float> levels;            // output values, repeated
  std::vector<unsigned char> expected;  // their levels in the result picture
  std::string reference_name;           // save_validation's name of picture 1
  std::string visualization_name;       // save_visualization's, {} the precision
};

// Levels map as 255 - 51 * v over the range 0 to 5, for example 1 → 204 and 3 → 102.
const Kind kDepth = {1161,
                     "workload/depth-estimation/",
                     "de-",
                     17,
                     false,
                     1,
                     base::kImageFormatGrayscale,
                     // 5 is farthest (black), 0 nearest (white).
                     {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f},
                     {255, 204, 153, 102, 51, 0},
                     "de-reference-001.png",
                     "de-visualization-001-{}.png"};
// 0 gives 127.5, truncated to 127; -1 and 1 reach the ends 0 and 255.
const Kind kStyle = {1171,
                     "workload/style-transfer/",
                     "st-",
                     10,
                     false,
                     1,
                     base::kImageFormatRGB,
                     {-1.0f, 0.0f, 1.0f},
                     {0, 127, 255},
                     "st-reference-001.png",
                     "st-visualization-001-{}.png"};
// Listed, so images.json names the pictures; its reference name puts the number before
// "reference", unlike the other two kinds.
const Kind kSuperResolution = {1181,
                               "workload/image-super-resolution/",
                               "isr-",
                               2,
                               true,
                               2,
                               base::kImageFormatRGB,
                               {0.0f, 0.5f, 1.0f},
                               {0, 127, 255},
                               "isr-001-reference.png",
                               "isr-visualization-001-{}.png"};

class ImageToImageWorkloadTest : public test_support::WorkloadTest<::testing::TestWithParam<Kind>> {
 protected:
  const Kind& kind() const { return GetParam(); }
  int out_width() const { return kWidth * kind().scale; }
  int out_height() const { return kHeight * kind().scale; }
  // The reference format stands for the output's channels: grayscale depth has 1, the RGB kinds 3.
  int channels() const { return kind().reference_format == base::kImageFormatRGB ? 3 : 1; }

  std::string picture_name(int i) const {
    return fmt::format("{}{}{:03}.jpeg", kind().dir, kind().picture_prefix, i);
  }
  // Unpadded numbers, so the names differ from those validate saves under.
  std::string reference_asset(int i) const { return fmt::format("{}ref-{}.png", kind().dir, i); }

  base::Image<unsigned char> expected_picture() const {
    return picture_of(out_width(), out_height(), kind().reference_format, kind().expected);
  }

  // The pictures, a reference equal to the result for each, and
  // validations.json (its keys written in reverse order); `changes`
  // replace or add files.
  void load(const test_support::FileList& changes = {}) {
    test_support::FileList files;
    std::vector<std::string> pictures;
    // Each picture gets a reference equal to the expected result, so every term should be perfect.
    for (int i = 1; i <= kind().pictures; ++i) {
      files.push_back(
          {picture_name(i), test_support::image_file(kWidth, kHeight, base::kImageFormatRGB, false)});
      files.push_back({reference_asset(i), png_file(expected_picture())});
      pictures.push_back(picture_name(i));
    }
    files.push_back({kind().dir + "validations.json", validations_json(reference_asset(1))});
    // Only the listed kind gets images.json; for the others the pictures are found by their names
    // alone.
    if (kind().listed) files.push_back({kind().dir + "images.json", test_support::images_json("", pictures)});
    load_files(files, changes);
  }

  // validations.json with `first` as the first picture's reference.
  std::string validations_json(const std::string& first) const {
    std::string table;
    for (int i = 1; i <= kind().pictures; ++i) {
      // Each new entry is put in front, so for three pictures the table reads 3, 2, 1; validate
      // still pairs references by the byte order of their keys.
      table = "\"" + picture_name(i) + "\": \"" + (i == 1 ? first : reference_asset(i)) + "\"" +
              (table.empty() ? "" : ", ") + table;
    }
    return "{\"validations\": {" + table + "}}";
  }

  std::vector<int> output_shape() const {
    // Depth's output has no channel dimension, the rank 3 shape that prepare_tensors requires for
    // one channel.
    if (channels() == 1) return {1, out_height(), out_width()};
    return {1, out_height(), out_width(), 3};
  }

  // The workload of `id` (this kind's SP id plus 0, 1 or 2) over a fake
  // model; ok tells how the setup went.
  std::unique_ptr<ImageToImageWorkload> make(int id, std::vector<int> input, int output_type,
                                             std::vector<int> output, FakeInterpreter** fake, bool* ok) {
    // A generic lambda so each FakeModel type goes through the same fake_setup and comes back as
    // the base pointer.
    auto setup = [&](auto workload) -> std::unique_ptr<ImageToImageWorkload> {
      *fake = workload->fake_setup(kDataTypeFloat32, std::move(input), output_type, std::move(output), ok);
      return workload;
    };
    if (kind().id == kDepth.id)
      return setup(std::make_unique<test_support::FakeModel<DepthEstimationWorkload>>(id, &settings_));
    if (kind().id == kStyle.id)
      return setup(std::make_unique<test_support::FakeModel<StyleTransferWorkload>>(id, &settings_));
    return setup(std::make_unique<test_support::FakeModel<ImageSuperResolutionWorkload>>(id, &settings_));
  }

  // A workload set up and run once; every picture gives `values`.
  std::unique_ptr<ImageToImageWorkload> ready(int id, const std::vector<float>& values) {
    FakeInterpreter* fake = nullptr;
    bool ok = false;
    std::unique_ptr<ImageToImageWorkload> workload =
        make(id, {1, kHeight, kWidth, 3}, kDataTypeFloat32, output_shape(), &fake, &ok);
    EXPECT_TRUE(ok);
    // One output pattern that the fake gives for every run.
    fake->outputs = {{tensor_bytes(values)}};
    int64_t items = 0;
    EXPECT_TRUE(workload->run_iteration(items));
    // One item per picture, so an iteration counts the whole set.
    EXPECT_EQ(items, kind().pictures);
    return workload;
  }

  std::vector<float> result_values() const {
    // The count is width x height x channels: 6 for depth, 18 for style transfer and 72 for the 6
    // x 4 super-resolution result.
    std::vector<float> values(static_cast<size_t>(out_width() * out_height() * channels()));
    for (size_t i = 0; i < values.size(); ++i) values[i] = kind().levels[i % kind().levels.size()];
    return values;
  }
};

TEST_P(ImageToImageWorkloadTest, ResultsEqualToTheirReferencesScoreOne) {
  load();
  // Every result equals its reference, so each kind's accuracy comes out exactly 1.
  EXPECT_DOUBLE_EQ(ready(kind().id, result_values())->validate(), 1.0);
}

TEST_P(ImageToImageWorkloadTest, SaveOptionsWriteTheResultUnderTheNamesOfEachPrecision) {
  load();
  // Precision 0 saves the validation picture only, 1 the visualization only and 2 both, each in a
  // fresh current directory.
  for (int precision = 0; precision < 3; ++precision) {
    test_support::CurrentDirectory out;
    settings_.save_validation = precision != 1;
    settings_.save_visualization = precision != 0;
    ready(kind().id + precision, result_values())->validate();
    const std::string visualization =
        fmt::format(fmt::runtime(kind().visualization_name), precision == 0   ? "f32"
                                                             : precision == 1 ? "f16"
                                                                              : "i8");
    EXPECT_EQ(std::filesystem::exists(kind().reference_name), settings_.save_validation) << precision;
    EXPECT_EQ(std::filesystem::exists(visualization), settings_.save_visualization) << visualization;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
      files += entry.is_regular_file();
    // One file per picture for each enabled option: two per picture at precision 2, one otherwise.
    EXPECT_EQ(files, kind().pictures * (precision == 2 ? 2 : 1)) << precision;
    if (precision == 0) {
      // A saved picture serves as a reference.
      load({{reference_asset(1), test_support::read_file(kind().reference_name)}});
      EXPECT_DOUBLE_EQ(ready(kind().id, result_values())->validate(), 1.0);
    }
  }
}

TEST_P(ImageToImageWorkloadTest, FewerReferencesThanPicturesAreAnError) {
  std::string table = "\"" + picture_name(1) + "\": \"" + reference_asset(1) + "\"";
  for (const std::string& json :
       {"{\"validations\": {" + table + "}}", std::string(R"({"validations": {}})")}) {
    load({{kind().dir + "validations.json", json}});
    std::unique_ptr<ImageToImageWorkload> workload = ready(kind().id, result_values());
    EXPECT_EQ(test_support::tarvo_check_condition([&] { workload->validate(); }),
              "reference_pictures.size() >= outputs_.size()");
  }
}

TEST_P(ImageToImageWorkloadTest, AReferenceOfAnotherSizeOrFormatThrowsFromValidate) {
  // Depth fails its own checks, while the RGB kinds fail those of the SSIM comparison, whose
  // conditions name u and v.
  const bool depth = kind().id == kDepth.id;
  const base::ImageFormat other = depth ? base::kImageFormatRGB : base::kImageFormatRGBA;
  struct Case {
    base::Image<unsigned char> reference;
    std::string condition;
  } cases[] = {
      // One row short and one column wide: the height is tested first.
      {picture_of(out_width() + 1, out_height() - 1, kind().reference_format, {0}),
       depth ? "validation_image.height() == height" : "u.height() == v.height()"},
      {picture_of(out_width(), out_height(), other, {0}),
       depth ? "validation_image.format() == kImageFormatGrayscale" : "v.format() == kImageFormatRGB"},
  };
  for (const Case& c : cases) {
    // The last picture's reference is the one replaced, so validation reaches the last body before
    // it fails.
    load({{reference_asset(kind().pictures), png_file(c.reference)}});
    std::unique_ptr<ImageToImageWorkload> workload = ready(kind().id, result_values());
    if (depth) {
      EXPECT_EQ(test_support::tarvo_check_condition([&] { workload->validate(); }), c.condition);
    } else {
      EXPECT_EQ(test_support::check_text([&] { workload->validate(); }), c.condition);
    }
  }

  // A missing reference: the asset layer's error, from validate.
  load({{kind().dir + "validations.json", validations_json(kind().dir + "missing.png")}});
  std::unique_ptr<ImageToImageWorkload> workload = ready(kind().id, result_values());
  EXPECT_NE(test_support::error_text([&] { workload->validate(); }).find("missing.png"), std::string::npos);
}

TEST_P(ImageToImageWorkloadTest, SetupRefusesModelsWhoseOutputValidationCannotRead) {
  load();
  const test_support::ModelShapes cases[] = {
      {"an input of another size", {1, kHeight + 1, kWidth, 3}, kDataTypeFloat32, output_shape()},
      // The pictures' bytes would fill it.
      {"an input of another shape", {1, kWidth, kHeight, 3}, kDataTypeFloat32, output_shape()},
      {"an output without a width", {1, kHeight, kWidth, 3}, kDataTypeFloat32, {1, kHeight}},
      {"an output of two channels", {1, kHeight, kWidth, 3}, kDataTypeFloat32, {1, kHeight, kWidth, 2}},
      {"an empty output",
       {1, kHeight, kWidth, 3},
       kDataTypeFloat32,
       channels() == 1 ? std::vector<int>{1, 0, kWidth} : std::vector<int>{1, 0, kWidth, 3}},
  };
  std::vector<test_support::ModelShapes> all(std::begin(cases), std::end(cases));
  // Depth reads its output as float32 values whatever the type.
  if (channels() == 1)
    all.push_back({"float16 depth", {1, kHeight, kWidth, 3}, kDataTypeFloat16, output_shape()});
  for (const test_support::ModelShapes& c : all) {
    FakeInterpreter* fake = nullptr;
    test_support::expect_refused(
        [&](bool* ok) { make(kind().id, c.input, c.output_type, c.output, &fake, ok); }, ":ERROR:", c.what);
  }
}

TEST_P(ImageToImageWorkloadTest, AFailedRunEndsTheIterationAndStillCountsEveryPicture) {
  load();
  FakeInterpreter* fake = nullptr;
  bool ok = false;
  std::unique_ptr<ImageToImageWorkload> workload =
      make(kind().id, {1, kHeight, kWidth, 3}, kDataTypeFloat32, output_shape(), &fake, &ok);
  ASSERT_TRUE(ok);
  // The second run fails; runs stops at 2 while items still counts every picture.
  fake->fail_at = 2;
  int64_t items = 0;
  EXPECT_FALSE(workload->run_iteration(items));
  EXPECT_EQ(items, kind().pictures);
  EXPECT_EQ(fake->runs, 2);
}

INSTANTIATE_TEST_SUITE_P(Workloads, ImageToImageWorkloadTest,
                         ::testing::Values(kDepth, kStyle, kSuperResolution),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           // Names each instance by the kind's single-precision id.
                           return std::to_string(info.param.id);
                         });

TEST(DepthPictureTest, NearestIsWhiteFarthestBlackAndAConstantMapIsBlack) {
  // Min 0 and max 4: 2 gives 255 - 127.5, truncated to 127, and 1 gives 191.25, truncated to 191.
  const std::vector<float> map = {2.0f, 0.0f, 4.0f, 1.0f};
  base::Image<unsigned char> picture = depth_picture(map.data(), 2, 2);
  ASSERT_EQ(picture.format(), base::kImageFormatGrayscale);
  const unsigned char expected[] = {127, 255, 0, 191};  // 255 - 255 * v / 4, truncated
  for (int i = 0; i < 4; ++i) EXPECT_EQ(picture.data()[(i / 2) * picture.stride() + i % 2], expected[i]) << i;

  const std::vector<float> flat(4, 0.7f);
  // A constant map has max equal to min and comes out all 0.
  picture = depth_picture(flat.data(), 2, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(picture.data()[(i / 2) * picture.stride() + i % 2], 0) << i;
}

TEST(DepthTermTest, ErrorOverSixtyFourNeverAboveOne) {
  EXPECT_DOUBLE_EQ(depth_term(0.0), 0.0);
  // The term is the error over 64, capped at 1: 16 gives 0.25, and 200 gives 1 like 64.
  EXPECT_DOUBLE_EQ(depth_term(16.0), 0.25);
  EXPECT_DOUBLE_EQ(depth_term(64.0), 1.0);
  EXPECT_DOUBLE_EQ(depth_term(200.0), 1.0);
}

TEST(DepthAccuracyTest, OneMinusTheMeanTerm) {
  // A reference 16 levels off everywhere, and one inverted (174 levels off).
  test_support::ScopedLogLevel quiet(base::LOG_FATAL);
  test_support::TempDir dir;
  const std::string d = kDepth.dir;
  const base::Image<unsigned char> exact =
      picture_of(kWidth, kHeight, base::kImageFormatGrayscale, kDepth.expected);
  base::Image<unsigned char> off = exact, inverted = exact;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    // Subtracts 16 where it can and adds it otherwise, so every pixel, including the 0 one, is
    // exactly 16 levels away.
    off.data()[i] =
        static_cast<unsigned char>(exact.data()[i] >= 16 ? exact.data()[i] - 16 : exact.data()[i] + 16);
    inverted.data()[i] = static_cast<unsigned char>(255 - exact.data()[i]);
  }
  struct Case {
    base::Image<unsigned char> first;
    double accuracy;
  } cases[] = {{off, 1.0 - 0.25 / 17.0}, {inverted, 1.0 - 1.0 / 17.0}};
  for (const Case& c : cases) {
    test_support::FileList files;
    std::string table;
    for (int i = 1; i <= 17; ++i) {
      const std::string name = fmt::format("{}de-{:03}.jpeg", d, i);
      files.push_back({name, test_support::image_file(kWidth, kHeight, base::kImageFormatRGB, false)});
      // Only reference 1 differs from the exact result.
      files.push_back({fmt::format("{}ref-{:03}.png", d, i), png_file(i == 1 ? c.first : exact)});
      table += fmt::format("{}\"{}\": \"{}ref-{:03}.png\"", i > 1 ? ", " : "", name, d, i);
    }
    files.push_back({d + "validations.json", "{\"validations\": {" + table + "}}"});
    // Clears the previous case's archive first, so this case's files are the only assets.
    base::AssetManager::instance().clear();
    base::AssetManager::instance().load_archive(test_support::make_archive(dir, "d.vlix", files));
    WorkloadSettings settings;
    test_support::FakeModel<DepthEstimationWorkload> workload(1161, &settings);
    bool ok = false;
    FakeInterpreter* fake = workload.fake_setup(kDataTypeFloat32, {1, kHeight, kWidth, 3}, kDataTypeFloat32,
                                                {1, kHeight, kWidth}, &ok);
    ASSERT_TRUE(ok);
    fake->outputs = {{tensor_bytes(kDepth.levels)}};
    int64_t items = 0;
    ASSERT_TRUE(workload.run_iteration(items));
    EXPECT_NEAR(workload.validate(), c.accuracy, 1e-12);
  }
  // Leaves the asset manager empty for the tests that run after this one.
  base::AssetManager::instance().clear();
}

TEST(ResultLevelTest, OutOfRangeValuesAreHeldToTheEnds) {
  struct Case {
    double (*to_level)(float);
    float v;
    unsigned char level;
  } cases[] = {
      {style_level, -1.0f, 0},
      {style_level, 0.0f, 127},
      {style_level, 1.0f, 255},
      {style_level, 1.01f, 255},  // 256.275, not 0 as the low 8 bits would give
      {style_level, -1.2f, 0},    // -25.5, not 231
      {super_resolution_level, 0.5f, 127},
      {super_resolution_level, 1.004f, 255},
      {super_resolution_level, -0.002f, 0},
      {super_resolution_level, 1e30f, 255},
      {super_resolution_level, std::nanf(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(clamp_level(c.to_level(c.v)), c.level) << c.v;
}

TEST(RgbResultPictureTest, OtherTypesGiveTheirBytesAsTheyAre) {
  // An int8 tensor of one row of two RGB pixels; its bytes are copied as they are and style_level
  // is never called.
  TensorBuffer bytes(describe("out", kDataTypeInt8, {1, 1, 2, 3}), nullptr);
  const unsigned char stored[] = {0, 1, 127, 128, 200, 255};
  std::memcpy(bytes.data(), stored, sizeof stored);
  base::Image<unsigned char> picture = rgb_result_picture(bytes, 1, 2, style_level);
  ASSERT_EQ(picture.format(), base::kImageFormatRGB);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(picture.data()[k], stored[k]) << k;
}

TEST(MeanSsimTest, SumOverTheReferences) {
  std::vector<double> terms(5, 0.9);
  terms.insert(terms.end(), 5, 0.7);
  // The ten terms sum to 8: over 10 references that is 0.8, over 16 it is 0.5, and -0.5 and 1
  // average to 0.25 with no clamping.
  EXPECT_NEAR(mean_ssim(terms, 10), 0.8, 1e-6);
  EXPECT_NEAR(mean_ssim(terms, 16), 0.5, 1e-6);
  EXPECT_NEAR(mean_ssim({-0.5, 1.0}, 2), 0.25, 1e-7);  // not clamped
}

}  // namespace
}  // namespace tarvo

/*
 * Tests load_pictures over a small archive of generated pictures that SetUp loads into the shared
 * asset manager. They check that each picture fills a float buffer of its own in the given order,
 * that a picture is refused when its size or channels differ from the input even if its byte count
 * matches, that loading stops at the first refused picture, and that a picture missing from the
 * archive throws.
 */
#include "tarvo/workload/picture_inputs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/image.h"
#include "tarvo/inference/data_type.h"
#include "testing/fake_interpreter.h"
#include "testing/image_files.h"
#include "testing/scoped_log_level.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using test_support::describe;

// The pictures' samples are 0, 20, 40, ... in row order (test_image).
class LoadPicturesTest : public ::testing::Test {
 protected:
  // The asset manager is a process-wide singleton, so it is cleared before the archive is loaded;
  // each test then sees only these five pictures. The 8 x 2 RGB picture holds 48 samples, the same
  // count as a 4 x 4 RGB one.
  void SetUp() override {
    base::AssetManager::instance().clear();
    base::AssetManager::instance().load_archive(test_support::make_archive(
        dir_, "p.vlix",
        {{"p/4x4.png", test_support::image_file(4, 4, base::kImageFormatRGB, true)},
         {"p/4x4-second.png", test_support::image_file(4, 4, base::kImageFormatRGB, true)},
         {"p/8x2.png", test_support::image_file(8, 2, base::kImageFormatRGB, true)},
         {"p/4x4-gray.png", test_support::image_file(4, 4, base::kImageFormatGrayscale, true)},
         {"p/4x4-alpha.png", test_support::image_file(4, 4, base::kImageFormatRGBA, true)}}));
  }
  // Clearing again keeps this archive out of the singleton for any later test.
  void TearDown() override { base::AssetManager::instance().clear(); }

  test_support::TempDir dir_;
  // The cache reads through the same singleton that SetUp fills.
  base::AssetCache cache_{base::AssetManager::instance()};
  std::vector<std::shared_ptr<TensorBuffer>> inputs_;
};

// Each expected value is the stored sample, wrapped to a byte, times the scale plus the offset.
// For example, i = 13 gives 260 % 256 = 4, then 4 x 2/255 - 1 ≈ -0.9686; i = 0 gives -1.
TEST_F(LoadPicturesTest, FillsOneInputPerPictureInOrder) {
  const TensorDescription input = describe("in", kDataTypeFloat32, {1, 4, 4, 3});
  ASSERT_TRUE(load_pictures(cache_, {"p/4x4.png", "p/4x4-second.png"}, input, nullptr, -1.0f, 2.0f / 255.0f,
                            1111, &inputs_));
  ASSERT_EQ(inputs_.size(), 2u);
  for (const auto& tensor : inputs_) {
    // 4 x 4 x 3 = 48 float32 values of 4 bytes each.
    ASSERT_EQ(tensor->bytes(), 48 * 4);
    const float* values = static_cast<const float*>(tensor->data());
    for (int i = 0; i < 48; ++i)
      EXPECT_FLOAT_EQ(values[i], static_cast<float>((i * 20) % 256) * (2.0f / 255.0f) - 1.0f) << i;
  }
  EXPECT_NE(inputs_[0], inputs_[1]) << "a buffer of its own for each picture";
}

TEST_F(LoadPicturesTest, RefusesAPictureOfAnotherShapeEvenWhenItsBytesWouldFill) {
  // Each case pairs a picture with an input shape it does not fit. `error` is the picture's own
  // size and channel count as the log shows it.
  struct Case {
    const char* what;
    std::string picture;
    std::vector<int> shape;
    std::string error;
  } cases[] = {
      {"8 x 2 for 4 x 4: the same 48 bytes", "p/8x2.png", {1, 4, 4, 3}, "(8x2, 3 channels)"},
      {"4 x 4 for 8 x 2", "p/4x4.png", {1, 2, 8, 3}, "(4x4, 3 channels)"},
      {"grey for colour", "p/4x4-gray.png", {1, 4, 4, 3}, "(4x4, 1 channels)"},
      {"four channels for three", "p/4x4-alpha.png", {1, 4, 4, 3}, "(4x4, 4 channels)"},
      {"an input that is no picture", "p/4x4.png", {1, 48}, "(4x4, 3 channels)"},
      {"two pictures an input", "p/4x4.png", {2, 4, 4, 3}, "(4x4, 3 channels)"},
  };
  for (const Case& c : cases) {
    inputs_.clear();
    const TensorDescription input = describe("in", kDataTypeInt8, c.shape);
    // Starting at true makes EXPECT_FALSE prove that load_pictures returned false, not that `ok`
    // was never set.
    bool ok = true;
    const std::string log = test_support::log_of(base::LOG_ERROR, [&] {
      ok = load_pictures(cache_, {c.picture}, input, nullptr, 0.0f, 1.0f, 1121, &inputs_);
    });
    EXPECT_FALSE(ok) << c.what;
    // The refused picture is the only one, so no buffer comes before it.
    EXPECT_TRUE(inputs_.empty()) << c.what;
    EXPECT_NE(log.find("workload 1121: picture \"" + c.picture + "\" " + c.error +
                       " does not fit the input " + shape_text(c.shape)),
              std::string::npos)
        << c.what << ": " << log;
  }
}

// The grey picture is second, so the first stays loaded and the third is never read.
TEST_F(LoadPicturesTest, StopsAtTheFirstPictureRefusedAndSaysWhenOneIsNotRGB) {
  const TensorDescription input = describe("in", kDataTypeInt8, {1, 4, 4, 3});
  bool ok = true;
  const std::string log = test_support::log_of(base::LOG_ERROR, [&] {
    ok = load_pictures(cache_, {"p/4x4.png", "p/4x4-gray.png", "p/4x4-second.png"}, input, nullptr, 0.0f,
                       1.0f, 1111, &inputs_);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(inputs_.size(), 1u);
  EXPECT_NE(log.find("Assert failed: image.format() == kImageFormatRGB. "), std::string::npos) << log;
  // The third picture's name never appears in the log, which shows the loop stopped at the grey
  // one.
  EXPECT_EQ(log.find("4x4-second"), std::string::npos) << log;

  // A picture missing from the archive is the asset layer's error.
  EXPECT_THROW(
      static_cast<void>(load_pictures(cache_, {"p/none.png"}, input, nullptr, 0.0f, 1.0f, 1111, &inputs_)),
      std::runtime_error);
}

}  // namespace
}  // namespace tarvo

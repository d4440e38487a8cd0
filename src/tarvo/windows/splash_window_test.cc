/*
 * Checks the dpi thresholds at and around each boundary, the asset name built from them, and the
 * ARGB packing with premultiplication.
 */
#include "tarvo/windows/splash_window.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(SplashWindowTest, ScaleTextAndAssetFollowTheScreensDpi) {
  const struct {
    int dpi;
    const char* scale;
  } kCases[] = {{0, "1x"},     {96, "1x"},    {119, "1x"}, {120, "1.25x"}, {143, "1.25x"},
                {144, "1.5x"}, {191, "1.5x"}, {192, "2x"}, {288, "2x"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(SplashWindow::scale_text(c.dpi), c.scale) << c.dpi;
    EXPECT_EQ(SplashWindow::asset_name(c.dpi), std::string("ui/ai-splash-standard@") + c.scale + ".png");
  }
}

TEST(SplashWindowTest, PixelsPackAsArgb) {
  EXPECT_EQ(SplashWindow::argb(0x10, 0x20, 0x30, 0x40), 0x40102030u);
  EXPECT_EQ(SplashWindow::premultiplied_argb(0x10, 0x20, 0x30, 0xFF), 0xFF102030u);
  // At alpha 0x80, red 0xFF becomes (255 * 128 + 127) / 255 = 128 = 0x80 and green 0x80 becomes
  // 0x40; blue stays 0.
  EXPECT_EQ(SplashWindow::premultiplied_argb(0xFF, 0x80, 0x00, 0x80), 0x80804000u);
  // Zero alpha clears every colour channel.
  EXPECT_EQ(SplashWindow::premultiplied_argb(0xFF, 0xFF, 0xFF, 0x00), 0x00000000u);
}

}  // namespace
}  // namespace tarvo

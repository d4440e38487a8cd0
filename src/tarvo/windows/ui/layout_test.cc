/*
 * Checks the layout arithmetic with worked values: DPI scales, truncated layout rectangles with a
 * ribbon offset, rounded dialog units, and centring that never moves an origin above or left of
 * its area.
 */
#include "tarvo/windows/ui/layout.h"

#include <limits>

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(LayoutTest, ScaleForDpi) {
  const struct {
    int dpi_x, dpi_y;
    float x, y;
  } kCases[] = {
      {96, 96, 1.0f, 1.0f},
      {144, 144, 1.5f, 1.5f},
      {120, 192, 1.25f, 2.0f},
      {0, -1, 1.0f, 1.0f},  // no screen to ask
  };
  for (const auto& c : kCases) {
    Scale scale = scale_for_dpi(c.dpi_x, c.dpi_y);
    EXPECT_FLOAT_EQ(scale.x, c.x) << c.dpi_x;
    EXPECT_FLOAT_EQ(scale.y, c.y) << c.dpi_y;
  }
}

// At 144 dpi the scale is 1.5, so 7 becomes 10.5 and then 10, and 110 becomes 165.
TEST(LayoutTest, ToPixelsTruncatesEachValueAndAddsTheRibbon) {
  const struct {
    Rect units;
    int dpi;
    int ribbon;
    Rect pixels;
  } kCases[] = {
      {{7, 7, 480, 110}, 96, 0, {7, 7, 480, 110}},
      {{7, 7, 480, 110}, 144, 0, {10, 10, 720, 165}},
      {{271, 185, 200, 30}, 96, 147, {271, 332, 200, 30}},
      // scale 1.25: 3.75 -> 3, 6.25 -> 6, 13.75 -> 13
      {{3, 3, 5, 5}, 120, 10, {3, 13, 6, 6}},
      {{std::numeric_limits<int>::max(), 0, 0, 0}, 192, 0, {std::numeric_limits<int>::max(), 0, 0, 0}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(to_pixels(c.units, scale_for_dpi(c.dpi, c.dpi), c.ribbon), c.pixels)
        << c.dpi << " " << c.units.x;
}

TEST(LayoutTest, DialogUnitsRoundLikeTheBaseUnits) {
  // 225 by 75 dialog units with a 6 by 13 pixel font, and with 7 by 17.
  EXPECT_EQ(dialog_units_to_pixels({225, 75}, 6, 13), (Size{338, 122}));
  // 230 * 7 / 4 = 402.5 rounds to 403, and 75 * 17 / 8 = 159.375 rounds to 159.
  EXPECT_EQ(dialog_units_to_pixels({230, 75}, 7, 17), (Size{403, 159}));
  EXPECT_EQ(dialog_units_to_pixels({0, 0}, 7, 17), (Size{0, 0}));
}

TEST(LayoutTest, CentredOriginStaysOnScreen) {
  // (1280 - 480) / 2 = 400 and (1024 - 280) / 2 = 372.
  EXPECT_EQ(centred_origin({0, 0, 1280, 1024}, {480, 280}), (Point{400, 372}));
  // 100 + 800 / 2 = 500, and 30 + 599 / 2 = 30 + 299 = 329 after integer halving.
  EXPECT_EQ(centred_origin({100, 30, 1000, 700}, {200, 101}), (Point{500, 329}));
  // A size larger than the area in both directions stays at the area's origin.
  EXPECT_EQ(centred_origin({0, 0, 640, 480}, {960, 560}), (Point{0, 0}));
}

}  // namespace
}  // namespace ui

// Layout arithmetic of the desktop windows: the screen scale, layout and
// dialog units to pixels, centring. Pure functions; the screen's dots per
// inch come from screen_dpi (window.h) and go in here as numbers.
//
// A layout unit is 1/96 inch. A dialog unit is a quarter of the dialog
// font's average character width across and an eighth of its height down.

#ifndef TARVO_WINDOWS_UI_LAYOUT_H_
#define TARVO_WINDOWS_UI_LAYOUT_H_

namespace ui {

// The dots per inch of a screen at scale 1.
inline constexpr int kBaseDpi = 96;

struct Scale {
  float x = 1.0f;
  float y = 1.0f;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// dpi * 0.010416667 (1/96) in single precision, per direction; a direction
// whose dpi is not above 0 (no screen to ask) has scale 1.
Scale scale_for_dpi(int dpi_x, int dpi_y);

// A rectangle in layout units to pixels below a ribbon `ribbon_height`
// pixels high: x' = trunc(sx * x), y' = trunc(sy * y + ribbon_height),
// width' = trunc(sx * width), height' = trunc(sy * height), each computed in
// single precision. Values beyond the int range are held to it.
Rect to_pixels(const Rect& units, Scale scale, int ribbon_height);

// A size in dialog units to pixels for a font whose average character is
// base_x by base_y pixels: width * base_x / 4 and height * base_y / 8, each
// rounded to the nearest pixel.
Size dialog_units_to_pixels(Size units, int base_x, int base_y);

// The origin that centres `size` in `area`; a size larger than the area
// starts at the area's origin, so the top-left corner stays on screen.
Point centred_origin(const Rect& area, Size size);

}  // namespace ui

#endif  // TARVO_WINDOWS_UI_LAYOUT_H_

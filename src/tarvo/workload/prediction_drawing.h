// Drawing of the workloads' prediction pictures: a small layer over
// Anti-Grain Geometry that paints anti-aliased shapes and text straight into
// an RGBA image, and the name of the file a picture is written to.
//
// The canvas attaches AGG to the image's own pixels (width, height, row
// stride) in the byte order R, G, B, A with plain, not premultiplied, alpha
// blending, clipped to the image. Shapes go through an anti-aliased
// scanline rasterizer with the non-zero fill rule and no gamma correction,
// and each is painted in one solid colour as soon as it is built, so later
// shapes blend over earlier ones. A shape with a coordinate that is not a
// finite number is not drawn.

#ifndef TARVO_WORKLOAD_PREDICTION_DRAWING_H_
#define TARVO_WORKLOAD_PREDICTION_DRAWING_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/asset_cache.h"
#include "base/image.h"
#include "tarvo/workload/detection_geometry.h"

namespace tarvo {

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
};

struct Point {
  double x = 0.0;
  double y = 0.0;
};

enum class LineCap { kButt, kSquare, kRound };
enum class LineJoin { kMiter, kRound, kBevel };

// How a line is stroked; the defaults are AGG's. Inner joins and the
// approximation scale are always AGG's defaults.
struct StrokeStyle {
  double width = 1.0;
  LineCap cap = LineCap::kButt;
  LineJoin join = LineJoin::kMiter;
  double miter_limit = 4.0;
};

class PredictionCanvas {
 public:
  // Draws on `image`, which must outlive the canvas. Throws
  // std::invalid_argument unless the image is a non-empty RGBA image.
  explicit PredictionCanvas(base::Image<unsigned char>& image);
  ~PredictionCanvas();
  PredictionCanvas(const PredictionCanvas&) = delete;
  PredictionCanvas& operator=(const PredictionCanvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // Strokes the open path through `points` (a move to the first, a line to
  // each further one, no closing segment). Fewer than two points draw
  // nothing.
  void stroke_polyline(const std::vector<Point>& points, const StrokeStyle& style, Rgba colour);
  // Fills the ellipse around `centre` approximated by `steps` segments.
  void fill_ellipse(Point centre, double radius_x, double radius_y, unsigned steps, Rgba colour);
  // Fills the closed rectangle with the corners (x1, y1) and (x2, y2).
  void fill_rectangle(double x1, double y1, double x2, double y2, Rgba colour);
  // Strokes the glyph outlines of `text` in AGG's built-in vector font,
  // `height` pixels high at the font's own proportions, upright on rows that
  // grow downward, starting at `start` (the left end of the base line).
  void stroke_text(Point start, double height, std::string_view text, const StrokeStyle& style, Rgba colour);

  // The width in pixels of `text` as stroke_text draws it at `height`; 0
  // for no text.
  static double text_width(double height, std::string_view text);

 private:
  struct State;
  std::unique_ptr<State> state_;
  int width_ = 0;
  int height_ = 0;
};

// How detection boxes are outlined: one pixel wide, square caps, mitred
// joins with a miter limit of 1.
inline constexpr StrokeStyle kBoxOutlineStyle{1.0, LineCap::kSquare, LineJoin::kMiter, 1.0};

// The outline of `box` (unit-square coordinates) on a canvas of `width` x
// `height` pixels as an open path: (x1, y1), (x1, y2), (x2, y2), (x2, y1)
// and back to (x1, y1). Each corner is the single-precision product of the
// fraction and the size.
std::vector<Point> box_outline(const BoundingBox& box, int width, int height);

// The file a prediction picture of the stored picture `picture_name` goes
// to: the picture's base name up to its first ".", then "_prediction.png"
// ("workload/face-detection/a.b.jpeg" gives "a_prediction.png"). Only the
// base name counts, so the file is always written into the current
// directory, whatever folders or ".." the name holds.
std::string prediction_file_name(std::string_view picture_name);

// Draws the predictions of the stored picture `name` on its canvas.
using PredictionPainter = std::function<void(const std::string& name, PredictionCanvas& canvas)>;

// For each of `pictures` in order: loads the picture from `cache` as stored
// into an RGBA copy, lets `paint` draw on it and writes the copy as a PNG
// file named by prediction_file_name in the current directory, replacing
// one of that name. A file that cannot be written gives a WARNING record and
// the next picture follows. The asset layer's std::runtime_error for a
// missing or undecodable picture passes on.
void write_prediction_pictures(base::AssetCache& cache, const std::vector<std::string>& pictures,
                               const PredictionPainter& paint);

}  // namespace tarvo

#endif  // TARVO_WORKLOAD_PREDICTION_DRAWING_H_

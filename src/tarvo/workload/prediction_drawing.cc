/*
 * Implements PredictionCanvas by keeping every AGG object in one State built over the image's own
 * pixels. Each drawing call first drops shapes with non-finite coordinates. It then builds an AGG
 * vertex source (a path, an ellipse, or glyph outlines through a stroke converter) and hands it to
 * State::paint, which rasterizes it and blends it in one solid colour straight away. text_width
 * repeats the font setup without any canvas. write_prediction_pictures runs each picture through
 * loading, RGBA conversion, painting on a short-lived canvas and writing a PNG under
 * prediction_file_name.
 */
#include "tarvo/workload/prediction_drawing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <agg_basics.h>
#include <agg_conv_stroke.h>
#include <agg_ellipse.h>
#include <agg_gamma_functions.h>
#include <agg_gsv_text.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_rasterizer_sl_clip.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include "base/image/convert.h"
#include "base/logging.h"

namespace tarvo {
namespace {

// Row alignment asked of the asset cache. Rows may be longer than width × 4 bytes, which is why
// State hands image.stride() to AGG.
constexpr int kRowAlignment = 256;

using PixelFormat = agg::pixfmt_rgba32;  // R, G, B, A; plain alpha
using RendererBase = agg::renderer_base<PixelFormat>;

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// kButt, like any value outside the listed ones, falls out of the switch to butt_cap.
agg::line_cap_e agg_cap(LineCap cap) {
  switch (cap) {
    case LineCap::kSquare:
      return agg::square_cap;
    case LineCap::kRound:
      return agg::round_cap;
    case LineCap::kButt:
      break;
  }
  return agg::butt_cap;
}

// kMiter and any unlisted value fall through to miter_join.
agg::line_join_e agg_join(LineJoin join) {
  switch (join) {
    case LineJoin::kRound:
      return agg::round_join;
    case LineJoin::kBevel:
      return agg::bevel_join;
    case LineJoin::kMiter:
      break;
  }
  return agg::miter_join;
}

// Copies all four style fields onto the stroke converter; it must run before the stroke reaches
// paint, which pulls the outline vertices.
template <typename Source>
void apply_style(agg::conv_stroke<Source>& stroke, const StrokeStyle& style) {
  stroke.width(style.width);
  stroke.line_cap(agg_cap(style.cap));
  stroke.line_join(agg_join(style.join));
  stroke.miter_limit(style.miter_limit);
}

// The font object for `text` at `height`, flipped for rows that grow
// downward. gsv_text keeps a pointer to the text, which must outlive it.
void set_up_text(agg::gsv_text& font, double height, const std::string& text, Point start) {
  // A width of 0 keeps the glyphs at the font's own proportions for this height.
  font.size(height, 0.0);
  font.flip(true);
  font.start_point(start.x, start.y);
  font.text(text.c_str());
}

}  // namespace

// The three AGG layers are initialised in field order, each built on the one before it: buffer
// over the pixels, pixels over buffer, base over pixels. Reordering the fields would bind a layer
// to one not yet built.
struct PredictionCanvas::State {
  explicit State(base::Image<unsigned char>& image)
      : buffer(image.data(), static_cast<unsigned>(image.width()), static_cast<unsigned>(image.height()),
               image.stride()),
        pixels(buffer),
        base(pixels) {
    // The renderer's box is inclusive in whole pixels, hence width − 1. The rasterizer's box below
    // is in pixel edges, so a 368-pixel canvas gets 0..367 here and 0.0..368.0 there.
    base.clip_box(0, 0, image.width() - 1, image.height() - 1);
    // Non-zero filling covers places where a stroke outline overlaps itself, such as at joins,
    // instead of leaving holes.
    rasterizer.filling_rule(agg::fill_non_zero);
    // Coverage goes into alpha unchanged, which keeps blends at the plain c·a/255 mix.
    rasterizer.gamma(agg::gamma_none());
    // Nothing outside the canvas is painted anyway; clipping in the
    // rasterizer too, in double precision, keeps far-off coordinates out of
    // its integer cell arithmetic.
    rasterizer.clip_box(0.0, 0.0, image.width(), image.height());
  }

  template <typename Shape>
  void paint(Shape& shape, Rgba colour) {
    // Without the reset, cells of the previous shape would be painted again in this colour.
    rasterizer.reset();
    rasterizer.add_path(shape);
    agg::render_scanlines_aa_solid(rasterizer, scanline, base,
                                   agg::rgba8(colour.r, colour.g, colour.b, colour.a));
  }

  agg::rendering_buffer buffer;
  PixelFormat pixels;
  RendererBase base;
  agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl> rasterizer;
  agg::scanline_u8 scanline;
};

// Checked before State exists, so AGG never attaches to an empty image or one without four bytes
// per pixel.
PredictionCanvas::PredictionCanvas(base::Image<unsigned char>& image) {
  if (image.format() != base::kImageFormatRGBA || image.width() <= 0 || image.height() <= 0) {
    throw std::invalid_argument("PredictionCanvas: the canvas must be a non-empty RGBA image");
  }
  state_ = std::make_unique<State>(image);
  width_ = image.width();
  height_ = image.height();
}

// Defaulted here, where State is a complete type, as std::unique_ptr needs for its deleter.
PredictionCanvas::~PredictionCanvas() = default;

void PredictionCanvas::stroke_polyline(const std::vector<Point>& points, const StrokeStyle& style,
                                       Rgba colour) {
  if (points.size() < 2) return;
  for (const Point& p : points) {
    // One non-finite point drops the whole polyline, not just its segments.
    if (!finite(p)) return;
  }
  agg::path_storage path;
  path.move_to(points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) path.line_to(points[i].x, points[i].y);
  agg::conv_stroke<agg::path_storage> stroke(path);
  apply_style(stroke, style);
  state_->paint(stroke, colour);
}

void PredictionCanvas::fill_ellipse(Point centre, double radius_x, double radius_y, unsigned steps,
                                    Rgba colour) {
  // The radii are packed into a Point only to reuse the finiteness check.
  if (!finite(centre) || !finite({radius_x, radius_y})) return;
  agg::ellipse ellipse(centre.x, centre.y, radius_x, radius_y, steps);
  state_->paint(ellipse, colour);
}

void PredictionCanvas::fill_rectangle(double x1, double y1, double x2, double y2, Rgba colour) {
  if (!finite({x1, y1}) || !finite({x2, y2})) return;
  agg::path_storage path;
  // Five vertices back to the start and then closed. Either winding fills under the non-zero rule,
  // so the corners may come in any order.
  path.move_to(x1, y1);
  path.line_to(x1, y2);
  path.line_to(x2, y2);
  path.line_to(x2, y1);
  path.line_to(x1, y1);
  path.close_polygon();
  state_->paint(path, colour);
}

void PredictionCanvas::stroke_text(Point start, double height, std::string_view text,
                                   const StrokeStyle& style, Rgba colour) {
  if (!finite(start) || !std::isfinite(height)) return;
  // The copy is null-terminated and lives until paint returns, as gsv_text's kept pointer needs; a
  // string_view gives neither.
  const std::string owned(text);
  agg::gsv_text font;
  set_up_text(font, height, owned, start);
  agg::conv_stroke<agg::gsv_text> stroke(font);
  apply_style(stroke, style);
  state_->paint(stroke, colour);
}

double PredictionCanvas::text_width(double height, std::string_view text) {
  const std::string owned(text);
  agg::gsv_text font;
  // The start point does not change the width, so the origin serves; being static, this needs no
  // canvas.
  set_up_text(font, height, owned, {0.0, 0.0});
  // AGG measures the bounding box of the glyph outlines, which for no glyph
  // at all comes out as -1.
  return std::max(0.0, font.text_width());
}

std::string prediction_file_name(std::string_view picture_name) {
  // Only text after the last '/' is kept, so "workload/face-detection/a.b.jpeg" becomes
  // "a.b.jpeg". find('.') then cuts at 1, giving "a_prediction.png".
  const size_t slash = picture_name.find_last_of('/');
  std::string_view file = slash == std::string_view::npos ? picture_name : picture_name.substr(slash + 1);
  // With no dot, find gives npos and the whole base name stays. ".." cuts at 0 and leaves an empty
  // name.
  file = file.substr(0, file.find('.'));
  std::string name(file);
  name += "_prediction.png";
  return name;
}

std::vector<Point> box_outline(const BoundingBox& box, int width, int height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // Each product is taken before widening; for example, a fraction of 0.25 on a 368-pixel width
  // gives 92.
  const double x1 = static_cast<double>(box.x1 * w);
  const double y1 = static_cast<double>(box.y1 * h);
  const double x2 = static_cast<double>(box.x2 * w);
  const double y2 = static_cast<double>(box.y2 * h);
  return {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
}

void write_prediction_pictures(base::AssetCache& cache, const std::vector<std::string>& pictures,
                               const PredictionPainter& paint) {
  for (const std::string& name : pictures) {
    // Pictures are loaded as stored and converted, because the canvas accepts only RGBA.
    base::Image<unsigned char> image =
        base::convert_rgba(cache.load_image(name, base::kImageFormatStored, kRowAlignment));
    {
      PredictionCanvas canvas(image);
      paint(name, canvas);
    }
    const std::string file = prediction_file_name(name);
    if (!image.write_png(file)) LOG(WARNING) << "cannot write the prediction picture " << file;
  }
}

}  // namespace tarvo

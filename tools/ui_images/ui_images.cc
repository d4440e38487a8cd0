// ui_images: draws the desktop program's images (the splash image at its
// four scales and the program's icon) and writes them as RGBA PNG files into
// a folder, from which the build packs them into tarvo.vlix:
//
//   ui_images OUTPUT_DIR
//     OUTPUT_DIR/ui/ai-splash-standard@1x.png      480 x 280
//     OUTPUT_DIR/ui/ai-splash-standard@1.25x.png   600 x 350
//     OUTPUT_DIR/ui/ai-splash-standard@1.5x.png    720 x 420
//     OUTPUT_DIR/ui/ai-splash-standard@2x.png      960 x 560
//     OUTPUT_DIR/ui/ai-icon.png                    64 x 64
//
// Everything is drawn from shapes with Anti-Grain Geometry into a
// premultiplied buffer, so the images carry soft, correct transparency.

#include <agg_basics.h>
#include <agg_conv_stroke.h>
#include <agg_ellipse.h>
#include <agg_gsv_text.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/image.h"
#include "base/png_codec.h"

namespace {

using PixelFormat = agg::pixfmt_rgba32_pre;
using RendererBase = agg::renderer_base<PixelFormat>;

// A premultiplied RGBA canvas of one image.
class Canvas {
 public:
  // The canvas starts fully transparent because every byte is zero. Initialisation follows
  // declaration order, so pixels_ must stay declared before buffer_, and buffer_ before format_
  // and base_, which each wrap the member before them. buffer_ uses a row stride of width * 4 with
  // row 0 at the top.
  Canvas(int width, int height)
      : width_(width),
        height_(height),
        pixels_(static_cast<size_t>(width) * height * 4, 0),
        buffer_(pixels_.data(), width, height, width * 4),
        format_(buffer_),
        base_(format_) {}

  int width() const { return width_; }
  int height() const { return height_; }

  // Fills `shape` with one colour.
  template <typename Shape>
  void fill(Shape& shape, agg::rgba8 colour) {
    // Reset drops the cells of the previous shape; without it each fill would also repaint
    // everything filled before.
    rasterizer_.reset();
    rasterizer_.add_path(shape);
    // The pixel format is premultiplied, so the colour is too: cyan at alpha 150 becomes about
    // (52, 126, 136, 150).
    agg::render_scanlines_aa_solid(rasterizer_, scanline_, base_, colour.premultiply());
  }

  // Fills `shape` with a vertical gradient from `top` (at y0) to `bottom`
  // (at y1).
  template <typename Shape>
  void fill_vertical_gradient(Shape& shape, double y0, double y1, agg::rgba8 top, agg::rgba8 bottom) {
    using Interpolator = agg::span_interpolator_linear<>;
    using ColorArray = agg::pod_auto_array<agg::rgba8, 256>;
    using Gradient = agg::span_gradient<agg::rgba8, Interpolator, agg::gradient_y, ColorArray>;
    ColorArray colours;
    // A 256-entry lookup table: entry 0 is `top`, entry 255 is `bottom`, and entry i is the blend
    // at i / 255. The entries are premultiplied to match the buffer.
    for (unsigned i = 0; i < 256; ++i) colours[i] = top.gradient(bottom, i / 255.0).premultiply();
    agg::trans_affine matrix;
    matrix *= agg::trans_affine_translation(0, y0);
    // gradient_y measures a pixel's y from the origin, and the interpolator applies this matrix to
    // pixel coordinates. Translating by y0 and then inverting maps pixel y to y - y0, so the
    // distance is 0 at y0.
    matrix.invert();
    Interpolator interpolator(matrix);
    agg::gradient_y function;
    // Distances 0 to y1 - y0 spread over the table. For the 1x card, y0 = 8 and y1 = 272, so a
    // pixel at y = 140 lies 132 of 264 along and takes a colour about midway between indigo and
    // navy.
    Gradient span(interpolator, function, colours, 0, y1 - y0);
    agg::span_allocator<agg::rgba8> allocator;
    rasterizer_.reset();
    rasterizer_.add_path(shape);
    agg::render_scanlines_aa(rasterizer_, scanline_, base_, allocator, span);
  }

  // Straight (not premultiplied) RGBA, as PNG stores it.
  base::Image<unsigned char> image() const {
    base::Image<unsigned char> image(width_, height_, base::kImageFormatRGBA, 1);
    for (int y = 0; y < height_; ++y) {
      const unsigned char* from = pixels_.data() + static_cast<size_t>(y) * width_ * 4;
      // Destination rows are addressed through image.stride(), not width * 4, so padding in the
      // image's rows is skipped.
      unsigned char* to = image.data() + static_cast<size_t>(y) * image.stride();
      for (int x = 0; x < width_ * 4; x += 4) {
        unsigned a = from[x + 3];
        for (int c = 0; c < 3; ++c)
          to[x + c] =
              a == 0 ? 0 : static_cast<unsigned char>(std::min(255u, (from[x + c] * 255u + a / 2) / a));
        to[x + 3] = static_cast<unsigned char>(a);
      }
    }
    return image;
  }

 private:
  int width_;
  int height_;
  std::vector<unsigned char> pixels_;
  agg::rendering_buffer buffer_;
  PixelFormat format_;
  RendererBase base_;
  agg::rasterizer_scanline_aa<> rasterizer_;
  agg::scanline_u8 scanline_;
};

const agg::rgba8 kNavy(14, 26, 61);
const agg::rgba8 kIndigo(46, 64, 148);
const agg::rgba8 kCyan(88, 214, 232);
const agg::rgba8 kWhite(255, 255, 255);

// A small layered network: columns of nodes, each joined to every node of
// the next column, inside the box (x, y, size, size).
void draw_network(Canvas& canvas, double x, double y, double size, double alpha) {
  // Three columns holding 3, 4 and 2 nodes, centred at 0.15, 0.5 and 0.85 of the box width.
  const int columns[] = {3, 4, 2};
  std::vector<std::vector<std::pair<double, double>>> nodes;
  for (int c = 0; c < 3; ++c) {
    std::vector<std::pair<double, double>> column;
    double cx = x + size * (0.15 + 0.35 * c);
    // Nodes are spaced evenly in (count + 1) parts. For a column of 4 in a 140 box, they sit at y
    // + 28, 56, 84 and 112.
    for (int n = 0; n < columns[c]; ++n) column.emplace_back(cx, y + size * (n + 1) / (columns[c] + 1));
    nodes.push_back(column);
  }
  agg::path_storage links;
  // Each node is joined to each node of the next column: 3 * 4 + 4 * 2 = 20 segments.
  for (size_t c = 0; c + 1 < nodes.size(); ++c)
    for (const auto& from : nodes[c])
      for (const auto& to : nodes[c + 1]) {
        links.move_to(from.first, from.second);
        links.line_to(to.first, to.second);
      }
  agg::conv_stroke<agg::path_storage> stroke(links);
  stroke.width(size * 0.018);
  agg::rgba8 line = kCyan;
  // `alpha` scales the links' own opacity of 150.
  line.a = static_cast<agg::int8u>(150 * alpha);
  canvas.fill(stroke, line);
  // Nodes are drawn after the links so the rings cover the line ends. A white disc on each cyan
  // ring leaves a ring 0.03 of the size wide.
  for (const auto& column : nodes)
    for (const auto& [nx, ny] : column) {
      agg::ellipse outer(nx, ny, size * 0.065, size * 0.065, 48);
      agg::rgba8 ring = kCyan;
      ring.a = static_cast<agg::int8u>(255 * alpha);
      canvas.fill(outer, ring);
      agg::ellipse inner(nx, ny, size * 0.035, size * 0.035, 48);
      canvas.fill(inner, kWhite);
    }
}

// Text in AGG's built-in stroke font, `height` pixels high, starting at
// (x, baseline).
void draw_text(Canvas& canvas, const char* text, double x, double baseline, double height, double weight,
               agg::rgba8 colour) {
  agg::gsv_text glyphs;
  // Flips the glyphs vertically, so they stand upright in a buffer whose rows run downwards.
  glyphs.flip(true);
  glyphs.size(height);
  glyphs.start_point(x, baseline);
  glyphs.text(text);
  // The stroke font's glyphs are centre lines with no area, so they are stroked `weight` pixels
  // wide to be filled.
  agg::conv_stroke<agg::gsv_text> stroke(glyphs);
  stroke.width(weight);
  stroke.line_cap(agg::round_cap);
  stroke.line_join(agg::round_join);
  canvas.fill(stroke, colour);
}

base::Image<unsigned char> splash(double scale) {
  // Rounds to the nearest pixel: 480 * 1.25 = 600 and 280 * 1.5 = 420.
  const int width = static_cast<int>(480 * scale + 0.5);
  const int height = static_cast<int>(280 * scale + 0.5);
  Canvas canvas(width, height);
  const double margin = 8 * scale;
  // A soft shadow under the card.
  for (int i = 0; i < 4; ++i) {
    // Four rectangles grow by 6, 4.5, 3 and 1.5 pixels at 1x, each at alpha 18 and shifted 3 *
    // scale down. Where all four overlap the shadow is darkest, so it fades towards its edge.
    double grow = (4 - i) * 1.5 * scale;
    agg::rounded_rect shadow(margin - grow, margin - grow + 3 * scale, width - margin + grow,
                             height - margin + grow + 3 * scale, 18 * scale + grow);
    // Shrinks the radii if they exceed what the rectangle's sides allow.
    shadow.normalize_radius();
    canvas.fill(shadow, agg::rgba8(0, 0, 0, 18));
  }
  agg::rounded_rect card(margin, margin, width - margin, height - margin, 18 * scale);
  card.normalize_radius();
  canvas.fill_vertical_gradient(card, margin, height - margin, kIndigo, kNavy);

  // The network fills the box from (36, 70) to (176, 210) at 1x, left of the text that starts at x
  // = 200.
  draw_network(canvas, 36 * scale, 70 * scale, 140 * scale, 1.0);
  draw_text(canvas, "ORVALIS AI", 200 * scale, 146 * scale, 28 * scale, 3.6 * scale, kWhite);
  agg::rgba8 soft = kCyan;
  draw_text(canvas, "On-device AI inference benchmark", 202 * scale, 182 * scale, 9 * scale, 1.3 * scale,
            soft);
  agg::path_storage rule;
  rule.move_to(202 * scale, 160 * scale);
  rule.line_to(width - 40 * scale, 160 * scale);
  agg::conv_stroke<agg::path_storage> rule_stroke(rule);
  rule_stroke.width(1.5 * scale);
  agg::rgba8 faint = kCyan;
  faint.a = 110;
  canvas.fill(rule_stroke, faint);
  return canvas.image();
}

base::Image<unsigned char> icon() {
  Canvas canvas(64, 64);
  // The tile is inset 2 pixels, so the icon keeps a transparent margin.
  agg::rounded_rect tile(2, 2, 62, 62, 12);
  tile.normalize_radius();
  canvas.fill_vertical_gradient(tile, 2, 62, kIndigo, kNavy);
  draw_network(canvas, 6, 6, 52, 1.0);
  return canvas.image();
}

void write_png(const base::Image<unsigned char>& image, const std::string& path) {
  unsigned char* bytes = nullptr;
  size_t size = 0;
  base::PNGCodec::encode(image, &bytes, &size);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  std::free(bytes);
  // The stream is closed before its state is checked, so a failure while flushing also counts as a
  // failed write.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  try {
    // All images go into a "ui" subfolder of OUTPUT_DIR.
    std::string folder = base::FilePath::join(argv[1], "ui");
    if (!base::FilePath::create_directories(folder)) throw std::runtime_error("cannot make " + folder);
    const struct {
      const char* name;
      double scale;
    } kScales[] = {{"1x", 1.0}, {"1.25x", 1.25}, {"1.5x", 1.5}, {"2x", 2.0}};
    for (const auto& entry : kScales)
      write_png(splash(entry.scale),
                base::FilePath::join(folder, std::string("ai-splash-standard@") + entry.name + ".png"));
    write_png(icon(), base::FilePath::join(folder, "ai-icon.png"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ui_images: %s\n", e.what());
    return 1;
  }
  return 0;
}

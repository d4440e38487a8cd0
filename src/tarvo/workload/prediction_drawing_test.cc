/*
 * Checks PredictionCanvas by drawing on a uniform gray RGBA image and reading single pixels back.
 * The tests cover where each shape type paints and blends, clipping at the edges, text staying
 * inside its measured width, refusal of images that are not RGBA or are empty, and skipped
 * non-finite shapes. A table of picture names pins down how prediction_file_name builds file
 * names.
 */
#include "tarvo/workload/prediction_drawing.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using Pixel = std::array<int, 4>;

// A canvas of one opaque colour; rows padded as the workloads pad them.
base::Image<unsigned char> plain_canvas(int width, int height, Pixel colour) {
  // Rows aligned to 256 bytes, so pixel reads must step by stride rather than width × 4.
  base::Image<unsigned char> image(width, height, base::kImageFormatRGBA, 256);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        image.data()[y * image.stride() + x * 4 + c] =
            static_cast<unsigned char>(colour[static_cast<size_t>(c)]);
      }
    }
  }
  return image;
}

Pixel pixel(const base::Image<unsigned char>& image, int x, int y) {
  const unsigned char* p = image.data() + y * image.stride() + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

const Pixel kGray = {40, 40, 40, 255};

TEST(PredictionCanvasTest, ShapesPaintWhereTheyLieAndNowhereElse) {
  base::Image<unsigned char> image = plain_canvas(64, 48, kGray);
  PredictionCanvas canvas(image);

  // A one-pixel outline along the middle of column 10.5 from row 5 to 40:
  // pixel column 10 is fully covered.
  StrokeStyle outline{1.0, LineCap::kSquare, LineJoin::kMiter, 1.0};
  // Column 10.5 ± 0.5 covers pixel column 10 exactly, so it takes the pure colour while column 12
  // stays gray.
  canvas.stroke_polyline({{10.5, 5.0}, {10.5, 40.0}}, outline, {0, 255, 0, 255});
  EXPECT_EQ(pixel(image, 10, 20), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(pixel(image, 12, 20), kGray);

  // A half-transparent disc blends with what lies under it.
  canvas.fill_ellipse({40.0, 20.0}, 5.0, 5.0, 14, {255, 0, 0, 128});
  // Red at alpha 128 over gray 40 gives R ≈ 128 + 40·127/255 ≈ 148 and G = B ≈ 20, hence the
  // bounds.
  const Pixel centre = pixel(image, 40, 20);
  EXPECT_GT(centre[0], 130);
  EXPECT_LT(centre[0], 160);
  EXPECT_EQ(centre[1], centre[2]);
  EXPECT_LT(centre[1], 40);
  // Ten pixels below the centre, beyond the radius of 5.
  EXPECT_EQ(pixel(image, 40, 30), kGray);

  // A filled rectangle covers its inside.
  canvas.fill_rectangle(50.0, 30.0, 60.0, 42.0, {0, 0, 255, 255});
  EXPECT_EQ(pixel(image, 55, 36), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixel(image, 55, 45), kGray);

  // A far-away pixel never changes.
  EXPECT_EQ(pixel(image, 63, 0), kGray);
}

TEST(PredictionCanvasTest, ShapesPastTheEdgeAreClipped) {
  base::Image<unsigned char> image = plain_canvas(20, 20, kGray);
  PredictionCanvas canvas(image);
  // The disc at the corner shows only its quarter inside the canvas, and a
  // line with ends far outside is cut to the canvas.
  canvas.fill_ellipse({0.0, 0.0}, 5.0, 5.0, 14, {255, 255, 0, 255});
  EXPECT_EQ(pixel(image, 1, 1), (Pixel{255, 255, 0, 255}));
  EXPECT_EQ(pixel(image, 10, 10), kGray);
  // Ends a billion pixels out would overflow the rasterizer's integer cells without the
  // double-precision clip. The default one-pixel width at y = 10 touches rows 9 and 10 only, so
  // row 15 stays gray.
  canvas.stroke_polyline({{-1e9, 10.0}, {1e9, 10.0}}, {}, {255, 0, 255, 255});
  EXPECT_NE(pixel(image, 19, 10), kGray);
  EXPECT_EQ(pixel(image, 19, 15), kGray);
}

TEST(PredictionCanvasTest, TextIsDrawnWithinItsMeasuredWidth) {
  base::Image<unsigned char> image = plain_canvas(120, 30, kGray);
  PredictionCanvas canvas(image);
  // Bounds loose enough for any stroke of these glyphs at 6 pixels high.
  const double width = PredictionCanvas::text_width(6.0, "person: 87");
  EXPECT_GT(width, 20.0);
  EXPECT_LT(width, 80.0);
  EXPECT_GT(PredictionCanvas::text_width(6.0, "person: 87"), PredictionCanvas::text_width(6.0, "cat: 87"));
  EXPECT_EQ(PredictionCanvas::text_width(6.0, ""), 0.0);

  // Upright text on rows growing downward sits above its base line.
  canvas.stroke_text({10.0, 20.0}, 6.0, "person: 87", {}, {0, 0, 0, 255});
  int changed_above = 0;
  int changed_outside = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 120; ++x) {
      if (pixel(image, x, y) == kGray) continue;
      const bool inside = x >= 8 && x <= 12 + static_cast<int>(width) && y >= 11 && y <= 22;
      (inside ? changed_above : changed_outside) += 1;
    }
  }
  EXPECT_GT(changed_above, 20);
  EXPECT_EQ(changed_outside, 0);
}

TEST(PredictionCanvasTest, RefusesACanvasThatIsNotRgba) {
  base::Image<unsigned char> rgb(4, 4, base::kImageFormatRGB, 1);
  EXPECT_THROW(PredictionCanvas{rgb}, std::invalid_argument);
  // A default-constructed image is refused as empty.
  base::Image<unsigned char> empty;
  EXPECT_THROW(PredictionCanvas{empty}, std::invalid_argument);
}

TEST(PredictionCanvasTest, ShapesWithoutFiniteCoordinatesAreSkipped) {
  base::Image<unsigned char> image = plain_canvas(8, 8, kGray);
  PredictionCanvas canvas(image);
  // One NaN per shape method; none of them may touch a pixel.
  const double nan = std::nan("");
  canvas.stroke_polyline({{nan, 1.0}, {4.0, 4.0}}, {}, {255, 0, 0, 255});
  canvas.fill_rectangle(0.0, 0.0, nan, 8.0, {255, 0, 0, 255});
  canvas.fill_ellipse({4.0, 4.0}, nan, 2.0, 14, {255, 0, 0, 255});
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(pixel(image, x, y), kGray) << x << "," << y;
  }
}

TEST(PredictionFileNameTest, UsesTheBaseNameUpToItsFirstDot) {
  const struct {
    const char* picture;
    const char* file;
  } cases[] = {
      {"workload/face-detection/a.b.jpeg", "a_prediction.png"},
      {"workload/object-detection/od-001.jpg", "od-001_prediction.png"},
      {"workload/pose-estimation/pe-010.png", "pe-010_prediction.png"},
      {"plain", "plain_prediction.png"},
      {"workload/v1.2/picture", "picture_prediction.png"},
      {"workload/face-detection/../../../etc/passwd", "passwd_prediction.png"},
      {"/etc/cron.d/job.jpg", "job_prediction.png"},
      {"workload/face-detection/..", "_prediction.png"},
      {"workload/face-detection/", "_prediction.png"},
  };
  // Only the base name counts, so folders, ".." and absolute paths never leave the current
  // directory. A name ending in '/' or "..", with nothing before its first dot, gives just
  // "_prediction.png".
  for (const auto& c : cases) EXPECT_EQ(prediction_file_name(c.picture), c.file) << c.picture;
}

}  // namespace
}  // namespace tarvo

// Gray conversion of a 4000 x 3000 RGB and RGBA image on each kernel.

#include <algorithm>
#include <cstdint>
#include <utility>

#include <fmt/core.h>

#include "base/gadget/processor/processor_features.h"
#include "base/image.h"
#include "base/image/convert.h"
#include "bench.h"

namespace {

using Image8 = base::Image<unsigned char>;

// 12,000,000 pixels: 36 MB of RGB or 48 MB of RGBA samples per source, before any row padding.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kRepeats = 15;

// Each sample takes the top byte of a fixed-seed linear congruential state, so every run converts
// the same picture.
Image8 picture(base::ImageFormat format) {
  Image8 image(kWidth, kHeight, format, 256);
  uint32_t state = 12345;
  for (uint64_t i = 0; i < image.sample_count(); ++i) {
    state = state * 1664525u + 1013904223u;
    image.data()[i] = static_cast<uint8_t>(state >> 24);
  }
  return image;
}

}  // namespace

// Kernels the processor lacks are skipped in timing and listed as missing.
ORVALIS_BENCH(gray_conversion) {
  struct Kernel {
    const char* name;
    void (*run)(const Image8&, Image8&);
    bool available;
  } kernels[] = {
      {"scalar", base::grayscale_kernel_scalar, true},
      {"sse4.1", base::grayscale_kernel_sse41, base::ProcessorFeatures::has_sse41()},
      {"avx2", base::grayscale_kernel_avx2, base::ProcessorFeatures::has_avx2()},
  };
  fmt::print("{} x {}, rows aligned to 256, best of {}\n", kWidth, kHeight, kRepeats);
  fmt::print("{:<6} {:<8} {:>9} {:>10}\n", "source", "kernel", "ms", "speed-up");
  for (auto [format, label] :
       {std::pair{base::kImageFormatRGB, "RGB"}, std::pair{base::kImageFormatRGBA, "RGBA"}}) {
    Image8 src = picture(format);
    Image8 dst(kWidth, kHeight, base::kImageFormatGrayscale, 256);
    // The kernels take turns within each repetition.
    double best[3] = {1e300, 1e300, 1e300};
    // best_seconds(1, ...) times one call, and the minimum over kRepeats rounds is kept;
    // unavailable kernels keep 1e300, which is never printed.
    for (int r = 0; r < kRepeats; ++r)
      for (int k = 0; k < 3; ++k) {
        if (!kernels[k].available) continue;
        best[k] = std::min(best[k], bench::best_seconds(1, [&] {
                             kernels[k].run(src, dst);
                             // Reading one output sample keeps the conversion from being discarded
                             // as unused.
                             bench::keep(dst.data()[0]);
                           }));
      }
    for (int k = 0; k < 3; ++k) {
      if (!kernels[k].available) {
        fmt::print("{:<6} {:<8} {:>9} {:>10}\n", label, kernels[k].name, "-", "(missing)");
        continue;
      }
      // Speed-up is measured against the scalar kernel, which is always available: scalar at 40 ms
      // and avx2 at 5 ms print 8.00x.
      fmt::print("{:<6} {:<8} {:>9.2f} {:>9.2f}x\n", label, kernels[k].name, best[k] * 1e3,
                 best[0] / best[k]);
    }
  }
}

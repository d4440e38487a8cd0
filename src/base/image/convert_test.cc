/*
 * Tests the grayscale and colour conversions of convert.h against an independent integer formula,
 * running every kernel this build and processor offer on the same inputs. Helpers make seeded
 * noise images and address pixels through the stride. They also wrap each kernel call in RowFence
 * guards, which under AddressSanitizer poison everything outside the rows' samples, so a stray
 * read or write aborts the test. Further tests check that unsuitable inputs are left untouched and
 * that colour targets copy or replicate channels. Others check that same-format calls warn and
 * copy, and that bad targets or sources throw std::invalid_argument naming the function.
 */
#include "base/image/convert.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gadget/bootstrap.h"
#include "base/gadget/processor/processor_features.h"
#if defined(__aarch64__)
#include "base/image/convert_neon.h"
#endif
#include "base/logging.h"
#include "testing/scoped_log_level.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Without AddressSanitizer these expand to nothing, so RowFence only records its ranges and the
// tests check values alone.
#define POISON(p, n) static_cast<void>(0)
#define UNPOISON(p, n) static_cast<void>(0)
#endif

namespace base {
namespace {

using Image8 = Image<unsigned char>;

// Written out here instead of calling luma(), so the expected values do not follow a change to
// luma.h.
unsigned char formula(unsigned r, unsigned g, unsigned b) {
  return static_cast<unsigned char>((9798u * r + 19235u * g + 3735u * b) >> 15);
}

// Deterministic pixels covering the whole byte range.
Image8 noise(int width, int height, ImageFormat format, int alignment, uint32_t seed = 1) {
  Image8 image(width, height, format, alignment);
  uint32_t state = seed;
  for (uint64_t i = 0; i < image.sample_count(); ++i) {
    // A linear congruential step whose top 8 bits become the sample. The loop runs over
    // sample_count(), so padding bytes are filled too.
    state = state * 1664525u + 1013904223u;
    image.data()[i] = static_cast<unsigned char>(state >> 24);
  }
  return image;
}

const unsigned char* pixel(const Image8& image, int x, int y) {
  // Rows are found through the stride, so this works for any alignment.
  return image.data() + static_cast<ptrdiff_t>(y) * image.stride() + x * image.channels();
}

// While alive, every byte of the image's allocation outside the rows'
// width * channels bytes is poisoned (under AddressSanitizer): a kernel that
// reads or writes there fails the test. Row padding can only be poisoned
// when rows start on 8-byte boundaries.
class RowFence {
 public:
  explicit RowFence(const Image8& image) : image_(image) {
    uint64_t start;
    // Takes the 8 bytes stored just before the first sample as the address where the image's
    // allocation begins. memcpy avoids an unaligned or type-punned load.
    std::memcpy(&start, image.data() - 8, sizeof(start));
    const unsigned char* allocation = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(start));
    uint64_t size = image.sample_count();
    tail_ = image.data() + size;
    // To the end of the allocation's last 8-byte granule: a granule can only
    // be poisoned from some byte to its end.
    uintptr_t end = reinterpret_cast<uintptr_t>(allocation + size + page_size() + 15);
    // Rounding the end up to a multiple of 8 makes the poisoned run finish on a granule boundary.
    // For example, an end at an address ending in 3 moves up to the next address ending in 8.
    tail_size_ = static_cast<size_t>(((end + 7) & ~uintptr_t{7}) - reinterpret_cast<uintptr_t>(tail_));
    // The header and any slack before the block too.
    head_ = allocation;
    head_size_ = static_cast<size_t>(image.data() - allocation);
    row_bytes_ = image.width() * image.channels();
    // A stride equal to the row's bytes leaves no padding to fence.
    padded_ = image.stride() % 8 == 0 && image.stride() > row_bytes_;
    apply(/*poison=*/true);
  }
  // Unpoisoning on destruction lets later code, such as the test's reads and the image's release,
  // touch the fenced bytes again.
  ~RowFence() { apply(/*poison=*/false); }

 private:
  void apply(bool poison) {
    auto mark = [poison](const void* p, size_t n) {
      if (poison) {
        POISON(p, n);
      } else {
        UNPOISON(p, n);
      }
      (void)p;
      (void)n;
    };
    // Head and tail are fenced for every image, and row padding only when padded_ is set.
    mark(head_, head_size_);
    mark(tail_, tail_size_);
    if (padded_) {
      for (int y = 0; y < image_.height(); ++y)
        mark(image_.data() + static_cast<ptrdiff_t>(y) * image_.stride() + row_bytes_,
             image_.stride() - row_bytes_);
    }
  }

  // Held by reference, so the fenced image must outlive the fence.
  const Image8& image_;
  const unsigned char* head_;
  size_t head_size_;
  const unsigned char* tail_;
  size_t tail_size_;
  int row_bytes_;
  bool padded_;
};

// One grayscale kernel under test: name labels failures, run is the kernel itself, and available
// gates it on this processor.
struct Kernel {
  const char* name;
  void (*run)(const Image8&, Image8&);
  bool available;
};

// The build's kernels; `available` says whether this processor runs them.
std::vector<Kernel> kernels() {
  // ARM64 lists the scalar, NEON and dispatching kernels. Other builds list SSE4.1 and AVX2
  // instead, gated on the processor's reported features.
  return {
    {"scalar", grayscale_kernel_scalar, true},
#if defined(__aarch64__)
        {"neon", convert_grayscale_neon, true},
#else
        {"sse41", grayscale_kernel_sse41, ProcessorFeatures::has_sse41()},
        {"avx2", grayscale_kernel_avx2, ProcessorFeatures::has_avx2()},
#endif
        // The kernel the conversions use: one of the above.
        {"build", grayscale_kernel, true},
  };
}

// True only if no kernel had to be skipped, so a test can report incomplete coverage.
bool every_kernel_available() {
  for (const Kernel& kernel : kernels())
    if (!kernel.available) return false;
  return true;
}

// The kernel's output, with padding bytes set to 0xEE beforehand.
Image8 run_kernel(const Kernel& kernel, const Image8& src) {
  Image8 dst(src.width(), src.height(), kImageFormatGrayscale, src.alignment());
  // 0xEE goes in every byte, padding included, so a write past the row's width or a missing write
  // shows up.
  std::memset(dst.data(), 0xEE, dst.sample_count());
  {
    // The fences live in their own block, so both are lifted before dst is returned and read. The
    // target fence is destroyed first.
    RowFence source_fence(src);
    RowFence target_fence(dst);
    kernel.run(src, dst);
  }
  return dst;
}

// Each expected value follows the formula. Pure red gives 9798 * 255 >> 15 = 76, pure green 19235
// * 255 >> 15 = 149 and pure blue 3735 * 255 >> 15 = 29. The weights sum to 32768, so gray inputs
// such as 128 come back unchanged.
TEST(ConvertTest, LumaOfKnownColoursOnEveryKernel) {
  struct Case {
    unsigned char r, g, b, y;
  } cases[] = {{255, 255, 255, 255}, {255, 0, 0, 76}, {0, 255, 0, 149},     {0, 0, 255, 29},
               {1, 1, 1, 1},         {0, 0, 0, 0},    {128, 128, 128, 128}, {254, 254, 254, 254}};
  for (ImageFormat format : {kImageFormatRGB, kImageFormatRGBA}) {
    // One row of each colour, 37 pixels wide so every kernel uses its blocks
    // and its tail.
    const int n = static_cast<int>(std::size(cases));
    // Row y holds case y in every one of its pixels.
    Image8 src(37, n, format, 1);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < 37; ++x) {
        unsigned char* p = src.data() + y * src.stride() + x * src.channels();
        p[0] = cases[y].r;
        p[1] = cases[y].g;
        p[2] = cases[y].b;
        if (format == kImageFormatRGBA) p[3] = static_cast<unsigned char>(x * 7);  // alpha is ignored
      }
    for (const Kernel& kernel : kernels()) {
      if (!kernel.available) continue;
      Image8 gray = run_kernel(kernel, src);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < 37; ++x)
          ASSERT_EQ(*pixel(gray, x, y), cases[y].y) << kernel.name << " format " << format << " x " << x;
    }
  }
}

// Widths 1 to 70 reach every remainder of the NEON kernel's 8-pixel blocks, and three alignments
// vary the row padding.
TEST(ConvertTest, EveryKernelMatchesTheFormulaForEveryWidthAndAlignment) {
  for (ImageFormat format : {kImageFormatRGB, kImageFormatRGBA}) {
    for (int alignment : {1, 8, 256}) {
      for (int width = 1; width <= 70; ++width) {
        // The seed width * 31 + alignment differs per pair; for example, width 2 at alignment 8
        // gives seed 70.
        Image8 src = noise(width, 3, format, alignment, static_cast<uint32_t>(width * 31 + alignment));
        for (const Kernel& kernel : kernels()) {
          if (!kernel.available) continue;
          Image8 gray = run_kernel(kernel, src);
          for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < width; ++x) {
              const unsigned char* p = pixel(src, x, y);
              ASSERT_EQ(*pixel(gray, x, y), formula(p[0], p[1], p[2]))
                  << kernel.name << " format " << format << " alignment " << alignment << " width " << width;
            }
            // Padding after the row's width is not written.
            for (int x = width; x < gray.stride(); ++x) ASSERT_EQ(*pixel(gray, x, y), 0xEE) << kernel.name;
          }
        }
      }
    }
  }
  // The skip comes after the checks, so the kernels that did run are still verified while the
  // report shows that some could not.
  if (!every_kernel_available()) GTEST_SKIP() << "this processor lacks a vector kernel's instructions";
}

TEST(ConvertTest, VectorKernelsAreExactForEveryColour) {
  // All 2^24 colours, one per pixel.
  Image8 src(4096, 4096, kImageFormatRGB, 1);
  // Pixel i holds R from bits 0 to 7, G from bits 8 to 15 and B from bits 16 to 23 of i, so the
  // 2^24 pixels cover each colour once.
  for (uint32_t i = 0; i < (1u << 24); ++i) {
    src.data()[3 * i] = static_cast<unsigned char>(i);
    src.data()[3 * i + 1] = static_cast<unsigned char>(i >> 8);
    src.data()[3 * i + 2] = static_cast<unsigned char>(i >> 16);
  }
  // The expected gray for each colour, in the same pixel order.
  std::vector<unsigned char> expected(1u << 24);
  for (uint32_t i = 0; i < (1u << 24); ++i) expected[i] = formula(i & 255, (i >> 8) & 255, i >> 16);
  bool ran = false;
  for (const Kernel& kernel : kernels()) {
    if (!kernel.available) continue;
    ran = true;
    Image8 gray(4096, 4096, kImageFormatGrayscale, 1);
    // Run without RowFence or the 0xEE fill. The linear indexing and the single memcmp treat both
    // images as unpadded, which the test takes alignment 1 to give.
    kernel.run(src, gray);
    EXPECT_EQ(std::memcmp(gray.data(), expected.data(), expected.size()), 0) << kernel.name;
  }
  // Fails if every kernel was skipped, which would otherwise pass with nothing checked.
  EXPECT_TRUE(ran);
}

TEST(ConvertTest, KernelsLeaveUnsuitableTargetsAndSourcesUntouched) {
  Image8 rgb = noise(9, 2, kImageFormatRGB, 1);
  Image8 gray_src = noise(9, 2, kImageFormatGrayscale, 1);
  // The log level is set to 0 for the test's duration, so the scalar kernel's assert messages
  // checked below are emitted.
  test_support::ScopedLogLevel every_record(0);
  for (const Kernel& kernel : kernels()) {
    if (!kernel.available) continue;
    struct Case {
      const char* name;
      const Image8* src;
      Image8 dst;
    } cases[] = {
        {"narrower target", &rgb, Image8(8, 2, kImageFormatGrayscale, 1)},
        {"shorter target", &rgb, Image8(9, 1, kImageFormatGrayscale, 1)},
        {"RGB target", &rgb, Image8(9, 2, kImageFormatRGB, 1)},
        {"grayscale source", &gray_src, Image8(9, 2, kImageFormatGrayscale, 1)},
    };
    for (Case& c : cases) {
      // Refilled before each call, so any byte the kernel writes is caught.
      std::memset(c.dst.data(), 0xEE, c.dst.sample_count());
      ::testing::internal::CaptureStderr();
      kernel.run(*c.src, c.dst);
      std::string log = ::testing::internal::GetCapturedStderr();
      // Every byte, padding included, must still be 0xEE.
      for (uint64_t i = 0; i < c.dst.sample_count(); ++i)
        ASSERT_EQ(c.dst.data()[i], 0xEE) << kernel.name << c.name;
      // Only the scalar kernel's log text is checked; the other kernels need only leave the target
      // untouched.
      if (std::string(kernel.name) == "scalar" && std::string(c.name) == "RGB target") {
        EXPECT_NE(log.find("Assert failed: dst.format() == kImageFormatGrayscale. "), std::string::npos)
            << log;
      }
      if (std::string(kernel.name) == "scalar" && std::string(c.name) == "grayscale source") {
        EXPECT_NE(log.find("Assert failed: src.format() != kImageFormatGrayscale. "), std::string::npos)
            << log;
      }
    }
  }
}

TEST(ConvertTest, ColourTargets) {
  Image8 gray = noise(5, 2, kImageFormatGrayscale, 4);
  Image8 rgb = noise(5, 2, kImageFormatRGB, 4, 7);
  Image8 rgba = noise(5, 2, kImageFormatRGBA, 4, 9);
  struct Case {
    const char* name;
    Image8 result;
    const Image8* src;
  } cases[] = {
      {"gray to RGBA", convert_rgba(gray), &gray},
      {"RGB to RGBA", convert_rgba(rgb), &rgb},
      {"gray to RGB", convert_rgb(gray), &gray},
      {"RGBA to RGB", convert_rgb(rgba), &rgba},
      {"convert to RGBA", convert(rgb, kImageFormatRGBA), &rgb},
      {"convert to RGB", convert(gray, kImageFormatRGB), &gray},
  };
  for (const Case& c : cases) {
    const Image8& out = c.result;
    EXPECT_EQ(out.width(), 5) << c.name;
    EXPECT_EQ(out.height(), 2) << c.name;
    EXPECT_EQ(out.alignment(), 4) << c.name;
    // Each result keeps alignment 4. Five RGB pixels make 15 bytes, padded to a stride of 16, and
    // five RGBA pixels make 20, already a multiple of 4.
    EXPECT_EQ(out.stride(), out.channels() == 4 ? 20 : 16) << c.name;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) {
        const unsigned char* s = pixel(*c.src, x, y);
        const unsigned char* d = pixel(out, x, y);
        // A gray source is replicated into R, G and B. A colour source keeps its first three
        // channels, and its alpha is dropped when the target is RGB.
        bool one = c.src->channels() == 1;
        EXPECT_EQ(d[0], s[0]) << c.name;
        EXPECT_EQ(d[1], one ? s[0] : s[1]) << c.name;
        EXPECT_EQ(d[2], one ? s[0] : s[2]) << c.name;
        if (out.channels() == 4) {
          // Added alpha is opaque.
          EXPECT_EQ(d[3], 255) << c.name;
        }
      }
  }
}

TEST(ConvertTest, GrayTargetsGoThroughTheKernels) {
  // Width 41 at alignment 256 leaves 215 padding bytes per row; only the 41 samples are compared
  // with the scalar kernel's output.
  Image8 rgba = noise(41, 3, kImageFormatRGBA, 256, 5);
  Image8 reference(41, 3, kImageFormatGrayscale, 256);
  grayscale_kernel_scalar(rgba, reference);
  // Asking convert() for a grayscale target must give the same bytes as convert_grayscale().
  for (const Image8& gray : {convert_grayscale(rgba), convert(rgba, kImageFormatGrayscale)}) {
    EXPECT_EQ(gray.format(), kImageFormatGrayscale);
    EXPECT_EQ(gray.alignment(), 256);
    EXPECT_EQ(gray.stride(), 256);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(pixel(gray, 0, y), pixel(reference, 0, y), 41), 0);
  }
}

TEST(ConvertTest, SameFormatWarnsAndCopies) {
  test_support::ScopedLogLevel every_record(0);
  struct Case {
    const char* warning;
    Image8 (*run)(const Image8&);
    ImageFormat format;
  } cases[] = {
      {"convert() called on an image with the same format",
       [](const Image8& i) { return convert(i, kImageFormatRGB); }, kImageFormatRGB},
      {"convert_grayscale() called on a grayscale image", convert_grayscale, kImageFormatGrayscale},
      {"convert_rgb() called on an RGB image", convert_rgb, kImageFormatRGB},
      {"convert_rgba() called on an RGBA image", convert_rgba, kImageFormatRGBA},
  };
  for (const Case& c : cases) {
    Image8 src = noise(7, 3, c.format, 16);
    ::testing::internal::CaptureStderr();
    Image8 copy = c.run(src);
    std::string log = ::testing::internal::GetCapturedStderr();
    // The warning must come from convert.cc and be one line ending in CR LF.
    EXPECT_NE(log.find(":WARNING:convert.cc("), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("] ") + c.warning + "\r\n"), std::string::npos) << log;
    EXPECT_NE(copy.data(), src.data());
    EXPECT_EQ(copy.format(), src.format());
    EXPECT_EQ(copy.alignment(), 16);
    EXPECT_EQ(copy.stride(), src.stride());
    // The memcmp spans sample_count(), so padding bytes must match too.
    EXPECT_EQ(std::memcmp(copy.data(), src.data(), src.sample_count()), 0);
  }
}

TEST(ConvertTest, BadTargetsAndSourcesThrow) {
  Image8 rgb = noise(3, 3, kImageFormatRGB, 1);
  // Each of these values is refused as a target, with the message naming convert().
  for (int target : {0, 1, 5, -1}) {
    try {
      convert(rgb, static_cast<ImageFormat>(target));
      ADD_FAILURE() << target;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "convert()");
    }
  }
  // A source without a pixel layout has no samples to convert.
  Image8 no_layout(3, 3, static_cast<ImageFormat>(1), 1);
  Image8 empty;
  struct Case {
    const char* what;
    Image8 (*run)(const Image8&);
  } cases[] = {
      {"convert()", [](const Image8& i) { return convert(i, kImageFormatGrayscale); }},
      {"convert()", [](const Image8& i) { return convert(i, kImageFormatRGBA); }},
      {"convert_grayscale()", convert_grayscale},
      {"convert_rgb()", convert_rgb},
      {"convert_rgba()", convert_rgba},
  };
  // Both sources must be refused by every entry point, each exception naming its own function.
  for (const Image8* src : {&no_layout, &empty})
    for (const Case& c : cases) {
      try {
        c.run(*src);
        ADD_FAILURE() << c.what;
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), c.what);
      }
    }
}

}  // namespace
}  // namespace base

#include "base/image/convert.h"

#include <cstring>
#include <stdexcept>

#include "base/image/luma.h"
#include "base/logging.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BASE_CONVERT_X86 1
#endif

namespace base {
namespace {

using Image8 = Image<unsigned char>;

// The weights and shift of luma() (image/luma.h), for the vector kernels.
constexpr uint32_t kWeightR = 9798;
constexpr uint32_t kWeightG = 19235;
constexpr uint32_t kWeightB = 3735;
constexpr int kLumaShift = 15;

bool has_layout(const Image8& image) { return channels_for_format(image.format()) != 0; }

// The target the kernels expect for `src`.
bool fits(const Image8& src, const Image8& dst) {
  return dst.format() == kImageFormatGrayscale && dst.width() == src.width() &&
         dst.height() == src.height() && dst.data() != nullptr;
}

bool vector_source(const Image8& src) {
  return src.format() == kImageFormatRGB || src.format() == kImageFormatRGBA;
}

// Pixels [from, width) of one row, one by one.
void luma_row_scalar(const unsigned char* src, int channels, unsigned char* dst, int from, int width) {
  const unsigned char* p = src + static_cast<ptrdiff_t>(from) * channels;
  for (int x = from; x < width; ++x, p += channels) dst[x] = luma(p[0], p[1], p[2]);
}

#if BASE_CONVERT_X86

// Both vector kernels work on 32-bit lanes that each hold one pixel's
// weighted sum: the red and blue bytes widened to 16-bit pairs (R, B) meet
// the weights (9798, 3735) in one multiply-add, the green byte widened to
// (G, 0) meets (19235, 0) in another; their sum shifted by 15 is the luma.
// Sums stay below 2^23, so the signed multiply-adds are exact.

#define BASE_SSE41_TARGET __attribute__((target("sse4.1")))
#define BASE_AVX2_TARGET __attribute__((target("avx2")))

// Shuffles that widen four pixels of a 16-byte block into (R, B) and (G, 0)
// pairs; -1 writes a zero byte.
#define BASE_RB_SHUFFLE(s) 0, -1, 2, -1, s, -1, s + 2, -1, 2 * s, -1, 2 * s + 2, -1, 3 * s, -1, 3 * s + 2, -1
#define BASE_G_SHUFFLE(s) 1, -1, -1, -1, s + 1, -1, -1, -1, 2 * s + 1, -1, -1, -1, 3 * s + 1, -1, -1, -1

// Four pixels at p. An RGB block is 12 bytes: a full 16-byte load reads four
// bytes past it, so the last blocks of a row load exactly (kExact).
template <int kChannels, bool kExact = false>
BASE_SSE41_TARGET inline __m128i sums4_sse41(const unsigned char* p) {
  __m128i v;
  if constexpr (kChannels == 3 && kExact) {
    uint32_t tail;
    std::memcpy(&tail, p + 8, sizeof(tail));
    v = _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), static_cast<int>(tail), 2);
  } else {
    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  const __m128i rb_shuffle = _mm_setr_epi8(BASE_RB_SHUFFLE(kChannels));
  const __m128i g_shuffle = _mm_setr_epi8(BASE_G_SHUFFLE(kChannels));
  const __m128i rb_weights = _mm_set1_epi32(static_cast<int>(kWeightR | (kWeightB << 16)));
  const __m128i g_weights = _mm_set1_epi32(static_cast<int>(kWeightG));
  __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi8(v, rb_shuffle), rb_weights),
                              _mm_madd_epi16(_mm_shuffle_epi8(v, g_shuffle), g_weights));
  return _mm_srli_epi32(sum, kLumaShift);
}

template <int kChannels>
BASE_SSE41_TARGET void luma_row_sse41(const unsigned char* src, unsigned char* dst, int width) {
  // Pixels of room a full RGB load needs past the block.
  constexpr int kOverread = kChannels == 3 ? 2 : 0;
  int x = 0;
  // 16 pixels a step: four blocks of four, packed to 16 bytes.
  for (; x + 16 + kOverread <= width; x += 16) {
    const unsigned char* p = src + x * kChannels;
    __m128i ab = _mm_packs_epi32(sums4_sse41<kChannels>(p), sums4_sse41<kChannels>(p + 4 * kChannels));
    __m128i cd = _mm_packs_epi32(sums4_sse41<kChannels>(p + 8 * kChannels),
                                 sums4_sse41<kChannels>(p + 12 * kChannels));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(ab, cd));
  }
  // Four pixels a step.
  for (; x + 4 <= width; x += 4) {
    __m128i a = _mm_packs_epi32(sums4_sse41<kChannels, true>(src + x * kChannels), _mm_setzero_si128());
    uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
    std::memcpy(dst + x, &four, sizeof(four));
  }
  luma_row_scalar(src, kChannels, dst, x, width);
}

template <int kChannels>
BASE_AVX2_TARGET inline __m256i sums8_avx2(const unsigned char* p) {
  __m256i v;
  if constexpr (kChannels == 4) {
    v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  } else {
    // Pixels 0-3 in the low lane, 4-7 in the high lane, 12 bytes each; the
    // high lane's 16-byte load ends at byte 28, so a caller keeps four bytes
    // of room after the eighth pixel or uses sums8_avx2_last.
    v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
  }
  const __m256i rb_shuffle = _mm256_setr_epi8(BASE_RB_SHUFFLE(kChannels), BASE_RB_SHUFFLE(kChannels));
  const __m256i g_shuffle = _mm256_setr_epi8(BASE_G_SHUFFLE(kChannels), BASE_G_SHUFFLE(kChannels));
  const __m256i rb_weights = _mm256_set1_epi32(static_cast<int>(kWeightR | (kWeightB << 16)));
  const __m256i g_weights = _mm256_set1_epi32(static_cast<int>(kWeightG));
  __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, rb_shuffle), rb_weights),
                                 _mm256_madd_epi16(_mm256_shuffle_epi8(v, g_shuffle), g_weights));
  return _mm256_srli_epi32(sum, kLumaShift);
}

// Eight 32-bit lumas of four registers (a, b, c, d in pixel order) packed to
// 32 bytes in pixel order.
BASE_AVX2_TARGET inline __m256i pack32_avx2(__m256i a, __m256i b, __m256i c, __m256i d) {
  // Per 128-bit lane the packs interleave: a0-3 b0-3 c0-3 d0-3 | a4-7 b4-7
  // c4-7 d4-7 as 32-bit groups; the permutation restores pixel order.
  __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

template <int kChannels>
BASE_AVX2_TARGET void luma_row_avx2(const unsigned char* src, unsigned char* dst, int width) {
  // An RGB block of 8 pixels reads 28 bytes from its start: two pixels of
  // room keep the loads inside the row's width * 3 bytes.
  constexpr int kOverread = kChannels == 3 ? 2 : 0;
  int x = 0;
  for (; x + 32 + kOverread <= width; x += 32) {
    const unsigned char* p = src + x * kChannels;
    __m256i luma32 =
        pack32_avx2(sums8_avx2<kChannels>(p), sums8_avx2<kChannels>(p + 8 * kChannels),
                    sums8_avx2<kChannels>(p + 16 * kChannels), sums8_avx2<kChannels>(p + 24 * kChannels));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), luma32);
  }
  for (; x + 8 + kOverread <= width; x += 8) {
    __m256i z = _mm256_setzero_si256();
    __m256i packed = pack32_avx2(sums8_avx2<kChannels>(src + x * kChannels), z, z, z);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm256_castsi256_si128(packed));
  }
  luma_row_scalar(src, kChannels, dst, x, width);
}

using RowKernel = void (*)(const unsigned char*, unsigned char*, int);

void for_each_row(const Image8& src, Image8& dst, RowKernel kernel) {
  for (int y = 0; y < src.height(); ++y) {
    kernel(src.data() + static_cast<ptrdiff_t>(y) * src.stride(),
           dst.data() + static_cast<ptrdiff_t>(y) * dst.stride(), src.width());
  }
}

#endif  // BASE_CONVERT_X86

// A new image of the source's geometry in `format`.
Image8 target_of(const Image8& src, ImageFormat format) {
  return Image8(src.width(), src.height(), format, src.alignment());
}

Image8 gray_of(const Image8& src) {
  Image8 dst = target_of(src, kImageFormatGrayscale);
  grayscale_kernel(src, dst);
  return dst;
}

// RGB or RGBA (`format`) from any source with a layout.
Image8 color_of(const Image8& src, ImageFormat format) {
  Image8 dst = target_of(src, format);
  const int in = src.channels();
  const int out = dst.channels();
  for (int y = 0; y < src.height(); ++y) {
    const unsigned char* s = src.data() + static_cast<ptrdiff_t>(y) * src.stride();
    unsigned char* d = dst.data() + static_cast<ptrdiff_t>(y) * dst.stride();
    for (int x = 0; x < src.width(); ++x, s += in, d += out) {
      if (in == 1) {
        d[0] = d[1] = d[2] = s[0];
      } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
      if (out == 4) d[3] = 255;
    }
  }
  return dst;
}

void require_layout(const Image8& image, const char* function) {
  if (!has_layout(image)) throw std::invalid_argument(function);
}

}  // namespace

void grayscale_kernel_scalar(const Image8& src, Image8& dst) {
  BASE_ASSERT(src.format() != kImageFormatGrayscale);
  BASE_ASSERT(dst.format() == kImageFormatGrayscale);
  if (!fits(src, dst) || (src.channels() != 3 && src.channels() != 4)) return;
  const int channels = src.channels();
  for (int y = 0; y < src.height(); ++y) {
    luma_row_scalar(src.data() + static_cast<ptrdiff_t>(y) * src.stride(), channels,
                    dst.data() + static_cast<ptrdiff_t>(y) * dst.stride(), 0, src.width());
  }
}

#if BASE_CONVERT_X86

void grayscale_kernel_sse41(const Image8& src, Image8& dst) {
  if (!vector_source(src) || !fits(src, dst)) return;
  for_each_row(src, dst, src.format() == kImageFormatRGB ? luma_row_sse41<3> : luma_row_sse41<4>);
}

void grayscale_kernel_avx2(const Image8& src, Image8& dst) {
  if (!vector_source(src) || !fits(src, dst)) return;
  for_each_row(src, dst, src.format() == kImageFormatRGB ? luma_row_avx2<3> : luma_row_avx2<4>);
}

#else

// Without x86 vector units the vector kernels are the portable one.
void grayscale_kernel_sse41(const Image8& src, Image8& dst) {
  if (vector_source(src)) grayscale_kernel_scalar(src, dst);
}

void grayscale_kernel_avx2(const Image8& src, Image8& dst) {
  if (vector_source(src)) grayscale_kernel_scalar(src, dst);
}

#endif

Image8 convert(const Image8& src, ImageFormat format) {
  if (src.format() == format) {
    LOG(WARNING) << "convert() called on an image with the same format";
    return Image8(src);
  }
  switch (format) {
    case kImageFormatRGBA:
      require_layout(src, "convert()");
      BASE_ASSERT(src.format() != kImageFormatRGBA);
      return color_of(src, kImageFormatRGBA);
    case kImageFormatRGB:
      require_layout(src, "convert()");
      BASE_ASSERT(src.format() != kImageFormatRGB);
      return color_of(src, kImageFormatRGB);
    case kImageFormatGrayscale:
      require_layout(src, "convert()");
      return gray_of(src);
    default:
      throw std::invalid_argument("convert()");
  }
}

Image8 convert_grayscale(const Image8& image) {
  if (image.format() == kImageFormatGrayscale) {
    LOG(WARNING) << "convert_grayscale() called on a grayscale image";
    return Image8(image);
  }
  require_layout(image, "convert_grayscale()");
  return gray_of(image);
}

Image8 convert_rgb(const Image8& image) {
  if (image.format() == kImageFormatRGB) {
    LOG(WARNING) << "convert_rgb() called on an RGB image";
    return Image8(image);
  }
  require_layout(image, "convert_rgb()");
  return color_of(image, kImageFormatRGB);
}

Image8 convert_rgba(const Image8& image) {
  if (image.format() == kImageFormatRGBA) {
    LOG(WARNING) << "convert_rgba() called on an RGBA image";
    return Image8(image);
  }
  require_layout(image, "convert_rgba()");
  return color_of(image, kImageFormatRGBA);
}

}  // namespace base

// Conversions of 8-bit images between the pixel layouts of ImageFormat.
//
// Each function returns a new image with the source's width, height and
// alignment in the target layout; the source is not changed. Converting to
// the layout the image already has is no error: a WARNING record and a copy.
// A source without a pixel layout (format 0 or 1) throws
// std::invalid_argument naming the function.
//
// To RGB and RGBA, a grayscale sample v becomes (v, v, v) and alpha is
// dropped or set to 255. To grayscale, each pixel's luma is
//
//   Y = (9798 R + 19235 G + 3735 B) >> 15
//
// in 32-bit unsigned arithmetic, truncated; alpha is ignored. The weights add
// up to 32768, so gray pixels keep their value. The kernels that compute it
// give identical bytes. On x86-64: AVX2, SSE4.1 and portable, the first the
// processor has (ProcessorFeatures); a build for AVX2 processors calls the
// AVX2 kernel directly. On ARM64: NEON (convert_neon.h), always.

#ifndef BASE_IMAGE_CONVERT_H_
#define BASE_IMAGE_CONVERT_H_

#include "base/image.h"

namespace base {

// The image in `format` (grayscale, RGB or RGBA); any other target throws
// std::invalid_argument("convert()").
Image<unsigned char> convert(const Image<unsigned char>& image, ImageFormat format);
Image<unsigned char> convert_grayscale(const Image<unsigned char>& image);
Image<unsigned char> convert_rgb(const Image<unsigned char>& image);
Image<unsigned char> convert_rgba(const Image<unsigned char>& image);

// The luma kernels: fill `dst`, a grayscale image of the source's width and
// height, row by row. The vector kernels handle RGB and RGBA sources and
// leave the target untouched for any other; the portable kernel handles any
// source with three or four channels. None reads outside the source rows'
// width * channels bytes or writes outside the target rows' width bytes. A
// target of another size or layout is left untouched (and logged as a failed
// assertion by the portable kernel). Call the vector kernels only where the
// processor has the instructions.
void grayscale_kernel_avx2(const Image<unsigned char>& src, Image<unsigned char>& dst);
void grayscale_kernel_sse41(const Image<unsigned char>& src, Image<unsigned char>& dst);
void grayscale_kernel_scalar(const Image<unsigned char>& src, Image<unsigned char>& dst);

// The kernel that convert() and convert_grayscale() use in this build, as
// described at the top.
void grayscale_kernel(const Image<unsigned char>& src, Image<unsigned char>& dst);

}  // namespace base

#endif  // BASE_IMAGE_CONVERT_H_

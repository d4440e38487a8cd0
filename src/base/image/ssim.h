// The structural similarity (SSIM) of two RGB images, the accuracy measure of
// picture outputs (style transfer, super-resolution) against references.
// Both work on the luma of each pixel, Y = (0.299 R + 0.587 G) + 0.114 B in
// single precision, and use the constants C1 = (0.01 * 255)^2 and
// C2 = (0.03 * 255)^2.

#ifndef BASE_IMAGE_SSIM_H_
#define BASE_IMAGE_SSIM_H_

#include <vector>

#include "base/image.h"

namespace base {

// The mean SSIM over every pixel, each compared over the 11 x 11 Gaussian
// window (sigma 1.5) centred on it; the window reaches into a zero border of
// 5 pixels around the image. All in single precision, summed row by row. The
// images must have the same size and both be RGB: throws
// base::CheckException for "u.height() == v.height()", "u.width() ==
// v.width()", "u.format() == kImageFormatRGB" and "v.format() ==
// kImageFormatRGB", tested in that order. Two empty images give NaN.
float ssim(const Image<unsigned char>& u, const Image<unsigned char>& v);

// SSIM with one window: the whole image, unweighted, without the border. The
// same checks as ssim.
float global_ssim(const Image<unsigned char>& u, const Image<unsigned char>& v);

// The luma of every pixel, row by row (width * height values). A grayscale
// image's sample stands for R, G and B alike.
std::vector<float> luma_plane(const Image<unsigned char>& image);

// (width + 10) * (height + 10) values, row by row: zeros, with the luma of
// pixel (x, y) at column x + 5 of row y + 5.
std::vector<float> padded_luma_plane(const Image<unsigned char>& image);

}  // namespace base

#endif  // BASE_IMAGE_SSIM_H_

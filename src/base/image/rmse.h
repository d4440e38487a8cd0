// The root-mean-square error of two grayscale images, the accuracy measure of
// gray outputs (a depth map against its reference).

#ifndef BASE_IMAGE_RMSE_H_
#define BASE_IMAGE_RMSE_H_

#include "base/image.h"

namespace base {

// sqrt(sum of (u - v)^2 over all pixels / (width * height)), in double
// precision. The images must have the same size and both be grayscale; they
// may differ in alignment. Throws base::CheckException for "u.width() ==
// v.width()", "u.height() == v.height()", "u.format() ==
// kImageFormatGrayscale" and "v.format() == kImageFormatGrayscale", tested in
// that order. Two empty images give NaN.
double rmse(const Image<unsigned char>& u, const Image<unsigned char>& v);

}  // namespace base

#endif  // BASE_IMAGE_RMSE_H_

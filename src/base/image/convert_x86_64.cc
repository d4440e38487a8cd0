/*
 * Picks the x86-64 grayscale kernel: AVX2 when built for it, otherwise the best the processor
 * reports, trying AVX2, then SSE4.1, then scalar.
 */
#include "base/gadget/processor/processor_features.h"
#include "base/image/convert.h"

namespace base {

void grayscale_kernel(const Image<unsigned char>& src, Image<unsigned char>& dst) {
#if defined(__AVX2__)
  grayscale_kernel_avx2(src, dst);
#else
  if (ProcessorFeatures::has_avx2())
    grayscale_kernel_avx2(src, dst);
  else if (ProcessorFeatures::has_sse41())
    grayscale_kernel_sse41(src, dst);
  else
    grayscale_kernel_scalar(src, dst);
#endif
}

}  // namespace base

/*
 * Routes the hardware SHA-1 names to the ARMv8 implementation, and takes availability from the
 * processor's ARM SHA-1 feature flag, which is asked on every call.
 */
#include "base/crypto/sha1_hardware.h"

#include "base/crypto/sha1_armv8.h"
#include "base/gadget/processor/processor_features.h"

namespace base {

bool sha1_hardware_available() { return ProcessorFeatures::has_arm_sha1(); }

int sha1_hardware_init(Sha1Context* ctx) { return sha1_armv8_init(ctx); }

int sha1_hardware_update(Sha1Context* ctx, const void* data, int64_t length) {
  return sha1_armv8_update(ctx, data, length);
}

int sha1_hardware_final(Sha1Context* ctx, uint8_t* digest) { return sha1_armv8_final(ctx, digest); }

}  // namespace base

// SHA-1 on the ARMv8 Cryptographic Extension (SHA1C, SHA1P, SHA1M, SHA1H,
// SHA1SU0, SHA1SU1): the same three operations as sha1.h over the same
// context, for ARM64 processors where ProcessorFeatures::has_arm_sha1 is
// true. Calling them on any other processor is a caller's error (an illegal
// instruction). Only sha1_armv8_arm64.cc is compiled for the extension.

#ifndef BASE_CRYPTO_SHA1_ARMV8_H_
#define BASE_CRYPTO_SHA1_ARMV8_H_

#include <cstdint>

#include "base/crypto/sha1.h"

namespace base {

int sha1_armv8_init(Sha1Context* ctx);
int sha1_armv8_update(Sha1Context* ctx, const void* data, int64_t length);
int sha1_armv8_final(Sha1Context* ctx, uint8_t* digest);

}  // namespace base

#endif  // BASE_CRYPTO_SHA1_ARMV8_H_

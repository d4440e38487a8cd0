// The SHA-1 instructions of the processor the program is built for, behind
// one set of names: on x86-64 the SHA extensions (sha1_shani.h), on ARM64 the
// ARMv8 Cryptographic Extension (sha1_armv8.h). The three operations keep
// sha1.h's context and results; sha1_init, sha1_update and sha1_final call
// them whenever sha1_hardware_available() is true.

#ifndef BASE_CRYPTO_SHA1_HARDWARE_H_
#define BASE_CRYPTO_SHA1_HARDWARE_H_

#include <cstdint>

#include "base/crypto/sha1.h"

namespace base {

// The processor-feature flag of the instructions: 16 (SHA extensions) on
// x86-64, 18 (ARMv8 SHA-1) on ARM64. Asked on every call.
bool sha1_hardware_available();

// Calling these where sha1_hardware_available() is false is a caller's error
// (an illegal instruction).
int sha1_hardware_init(Sha1Context* ctx);
int sha1_hardware_update(Sha1Context* ctx, const void* data, int64_t length);
int sha1_hardware_final(Sha1Context* ctx, uint8_t* digest);

}  // namespace base

#endif  // BASE_CRYPTO_SHA1_HARDWARE_H_

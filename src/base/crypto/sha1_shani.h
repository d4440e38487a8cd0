// SHA-1 on the x86 SHA extensions (SHA1RNDS4, SHA1NEXTE, SHA1MSG1,
// SHA1MSG2): the same three operations as sha1.h over the same context, for
// processors where ProcessorFeatures::has_sha is true. Calling them on any
// other processor is a caller's error (an illegal instruction).

#ifndef BASE_CRYPTO_SHA1_SHANI_H_
#define BASE_CRYPTO_SHA1_SHANI_H_

#include <cstdint>

#include "base/crypto/sha1.h"

namespace base {

int sha1_shani_init(Sha1Context* ctx);
int sha1_shani_update(Sha1Context* ctx, const void* data, int64_t length);
int sha1_shani_final(Sha1Context* ctx, uint8_t* digest);

// One compression step on the 64 bytes at ctx->block; sets ctx->num to 0.
void sha1_shani_compress(Sha1Context* ctx);

}  // namespace base

#endif  // BASE_CRYPTO_SHA1_SHANI_H_

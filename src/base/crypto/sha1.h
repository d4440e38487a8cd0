// SHA-1 (FIPS 180-4): incremental over a Sha1Context, and one-shot.
//
//   Sha1Context ctx;
//   sha1_init(&ctx);
//   sha1_update(&ctx, data, size);   // any number of times
//   sha1_final(&ctx, digest);        // 20 bytes
//
// sha1_init, sha1_update and sha1_final hand their work to the processor's
// SHA-1 instructions (sha1_hardware.h: the SHA extensions on x86-64, the ARMv8
// Cryptographic Extension on ARM64) when it has them, and to the portable code
// otherwise; both keep the same context, so every
// step of one digest takes the same road. Whole 64-byte blocks of the input
// are compressed where they lie; only a leading and a trailing partial block
// pass through the context's buffer.
//
// Null pointers are caller errors that stop the process ("ctx", "digest";
// for the input, a null pointer with a non-zero length). A message longer
// than 2^64 - 1 bits stops the process too ("ctx->Nh > 0").

#ifndef BASE_CRYPTO_SHA1_H_
#define BASE_CRYPTO_SHA1_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline constexpr int kSha1DigestLength = 20;
inline constexpr int kSha1BlockLength = 64;

struct Sha1Context {
  // The chaining state; after sha1_final the digest words.
  uint32_t h[5];
  // The count of bits absorbed so far, low and high word.
  uint32_t Nl;
  uint32_t Nh;
  // Bytes waiting in `buffer`: the bit count divided by 8, modulo 64.
  int32_t num;
  // The block the compression step reads next: `buffer` or a block of the
  // caller's input.
  const uint8_t* block;
  uint8_t buffer[kSha1BlockLength];
};

// Each returns 1; there is no failure result. A context is not usable after
// sha1_final without a new sha1_init.
int sha1_init(Sha1Context* ctx);
int sha1_update(Sha1Context* ctx, const void* data, int64_t length);
int sha1_final(Sha1Context* ctx, uint8_t* digest);

// The portable road, whatever the processor offers.
int sha1_portable_init(Sha1Context* ctx);
int sha1_portable_update(Sha1Context* ctx, const void* data, int64_t length);
int sha1_portable_final(Sha1Context* ctx, uint8_t* digest);

// The digest of `length` bytes into `digest` (20 bytes); returns `digest`.
uint8_t* sha1(const void* data, int64_t length, uint8_t* digest);

// The digest of the bytes as 40 lower-case hexadecimal digits.
std::string sha1_hex(std::string_view bytes);

}  // namespace base

#endif  // BASE_CRYPTO_SHA1_H_

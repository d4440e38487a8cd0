// The buffering and padding that both SHA-1 roads share, over a compression
// function that each road supplies:
//
//   void compress(uint32_t h[5], const uint8_t* blocks, size_t count);
//
// compresses `count` consecutive 64-byte blocks into the state. The callers
// check their pointers first, so that a failed check names their own file.

#ifndef BASE_CRYPTO_SHA1_BLOCKS_H_
#define BASE_CRYPTO_SHA1_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/crypto/sha1.h"
#include "base/logging.h"

namespace base {
namespace sha1_internal {

using CompressFunction = void (*)(uint32_t h[5], const uint8_t* blocks, size_t count);

inline void set_initial_state(Sha1Context* ctx) {
  ctx->h[0] = 0x67452301;
  ctx->h[1] = 0xEFCDAB89;
  ctx->h[2] = 0x98BADCFE;
  ctx->h[3] = 0x10325476;
  ctx->h[4] = 0xC3D2E1F0;
  ctx->Nl = 0;
  ctx->Nh = 0;
  ctx->num = 0;
  ctx->block = nullptr;
}

// Adds `bytes` to the bit count. A count that would wrap means a message
// longer than SHA-1 allows (2^64 - 1 bits).
inline void count_bytes(Sha1Context* ctx, uint64_t bytes) {
  uint64_t count = (static_cast<uint64_t>(ctx->Nh) << 32) | ctx->Nl;
  uint64_t bits = 0;
  const bool fits =
      !__builtin_mul_overflow(bytes, uint64_t{8}, &bits) && !__builtin_add_overflow(count, bits, &count);
  BASE_RUNTIME_ASSERT(fits);
  ctx->Nl = static_cast<uint32_t>(count);
  ctx->Nh = static_cast<uint32_t>(count >> 32);
}

inline void update(Sha1Context* ctx, const uint8_t* data, uint64_t length, CompressFunction compress) {
  BASE_RUNTIME_ASSERT(ctx->num >= 0 && ctx->num < kSha1BlockLength);
  if (length == 0) return;
  if (ctx->num != 0) {
    uint64_t room = kSha1BlockLength - ctx->num;
    uint32_t count = static_cast<uint32_t>(length < room ? length : room);
    std::memcpy(ctx->buffer + ctx->num, data, count);
    ctx->num += count;
    count_bytes(ctx, count);
    data += count;
    length -= count;
    if (ctx->num < kSha1BlockLength) return;
    ctx->block = ctx->buffer;
    compress(ctx->h, ctx->buffer, 1);
    ctx->num = 0;
  }
  if (length >= kSha1BlockLength) {
    uint64_t blocks = length / kSha1BlockLength;
    count_bytes(ctx, blocks * kSha1BlockLength);
    ctx->block = data + (blocks - 1) * kSha1BlockLength;
    compress(ctx->h, data, blocks);
    data += blocks * kSha1BlockLength;
    length -= blocks * kSha1BlockLength;
  }
  if (length > 0) {
    std::memcpy(ctx->buffer, data, length);
    ctx->num = static_cast<int32_t>(length);
    count_bytes(ctx, length);
  }
}

inline void store_big_endian(uint8_t* out, uint32_t word) {
  out[0] = static_cast<uint8_t>(word >> 24);
  out[1] = static_cast<uint8_t>(word >> 16);
  out[2] = static_cast<uint8_t>(word >> 8);
  out[3] = static_cast<uint8_t>(word);
}

inline void finish(Sha1Context* ctx, uint8_t* digest, CompressFunction compress) {
  BASE_RUNTIME_ASSERT(ctx->num >= 0 && ctx->num < kSha1BlockLength);
  int32_t waiting = ctx->num;
  ctx->buffer[ctx->num++] = 0x80;
  if (waiting < 56) {
    std::memset(ctx->buffer + ctx->num, 0, 56 - ctx->num);
  } else {
    std::memset(ctx->buffer + ctx->num, 0, kSha1BlockLength - ctx->num);
    ctx->block = ctx->buffer;
    compress(ctx->h, ctx->buffer, 1);
    std::memset(ctx->buffer, 0, 56);
  }
  ctx->num = 56;
  store_big_endian(ctx->buffer + 56, ctx->Nh);
  store_big_endian(ctx->buffer + 60, ctx->Nl);
  ctx->block = ctx->buffer;
  compress(ctx->h, ctx->buffer, 1);
  ctx->num = 0;
  for (int i = 0; i < 5; ++i) store_big_endian(digest + 4 * i, ctx->h[i]);
}

}  // namespace sha1_internal
}  // namespace base

#endif  // BASE_CRYPTO_SHA1_BLOCKS_H_

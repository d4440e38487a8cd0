/*
 * Computes SHA-1 with a portable block compressor and routes the public init, update and final
 * calls either to the processor's SHA-1 instructions or to that portable code. Buffering, padding
 * and the bit count live in sha1_internal, which hands whole 64-byte blocks to a compressor;
 * compress_portable only mixes blocks into h. The one-shot sha1 and sha1_hex are built on the
 * three incremental calls.
 */
#include "base/crypto/sha1.h"

#include <bit>

#include "base/crypto/sha1_blocks.h"
#include "base/crypto/sha1_hardware.h"
#include "base/logging.h"
#include "base/string_util.h"

namespace base {
namespace {

inline uint32_t load_big_endian(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// The 80 rounds, unrolled, with the message schedule kept in a ring of 16
// words that is overwritten in place from round 16 on.
#define SHA1_W(i) \
  (w[(i)&15] = std::rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
// Only e and b change in a round: e takes the new value and b is rotated, so callers rename the
// five variables instead of moving them.
#define SHA1_ROUND(a, b, c, d, e, f, k, x) \
  e += std::rotl(a, 5) + (f) + (k) + (x);  \
  b = std::rotl(b, 30)
// Yields c where b has a bit set and d where it does not, with one operation fewer than the and-or
// form.
#define SHA1_F0(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
#define SHA1_F1(b, c, d) ((b) ^ (c) ^ (d))
// The bitwise majority of b, c and d.
#define SHA1_F2(b, c, d) (((b) & (c)) | (((b) | (c)) & (d)))
#define R0(a, b, c, d, e, i) SHA1_ROUND(a, b, c, d, e, SHA1_F0(b, c, d), 0x5A827999u, w[i])
// From round 16 on, each word is rebuilt in its ring slot; for round 16, w[0] becomes the one-bit
// rotation of w[13] ^ w[8] ^ w[2] ^ w[0].
#define R1(a, b, c, d, e, i) SHA1_ROUND(a, b, c, d, e, SHA1_F0(b, c, d), 0x5A827999u, SHA1_W(i))
#define R2(a, b, c, d, e, i) SHA1_ROUND(a, b, c, d, e, SHA1_F1(b, c, d), 0x6ED9EBA1u, SHA1_W(i))
#define R3(a, b, c, d, e, i) SHA1_ROUND(a, b, c, d, e, SHA1_F2(b, c, d), 0x8F1BBCDCu, SHA1_W(i))
#define R4(a, b, c, d, e, i) SHA1_ROUND(a, b, c, d, e, SHA1_F1(b, c, d), 0xCA62C1D6u, SHA1_W(i))
// Five rounds rotate the roles of the five working variables back to start.
#define SHA1_FIVE(R, i)    \
  R(a, b, c, d, e, i);     \
  R(e, a, b, c, d, i + 1); \
  R(d, e, a, b, c, i + 2); \
  R(c, d, e, a, b, i + 3); \
  R(b, c, d, e, a, i + 4)

void compress_portable(uint32_t h[5], const uint8_t* blocks, size_t count) {
  for (; count > 0; --count, blocks += kSha1BlockLength) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_big_endian(blocks + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    SHA1_FIVE(R0, 0);
    SHA1_FIVE(R0, 5);
    SHA1_FIVE(R0, 10);
    // Round 15 still reads a loaded word while rounds 16 to 19 already extend the schedule, so
    // this group of five is written out by hand.
    R0(a, b, c, d, e, 15);
    R1(e, a, b, c, d, 16);
    R1(d, e, a, b, c, 17);
    R1(c, d, e, a, b, 18);
    R1(b, c, d, e, a, 19);
    SHA1_FIVE(R2, 20);
    SHA1_FIVE(R2, 25);
    SHA1_FIVE(R2, 30);
    SHA1_FIVE(R2, 35);
    SHA1_FIVE(R3, 40);
    SHA1_FIVE(R3, 45);
    SHA1_FIVE(R3, 50);
    SHA1_FIVE(R3, 55);
    SHA1_FIVE(R4, 60);
    SHA1_FIVE(R4, 65);
    SHA1_FIVE(R4, 70);
    SHA1_FIVE(R4, 75);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
}

}  // namespace

int sha1_portable_init(Sha1Context* ctx) {
  BASE_RUNTIME_ASSERT(ctx);
  sha1_internal::set_initial_state(ctx);
  return 1;
}

int sha1_portable_update(Sha1Context* ctx, const void* data, int64_t length) {
  BASE_RUNTIME_ASSERT(ctx);
  // Checked while length is still signed; cast to uint64_t, a negative length would become an
  // enormous byte count.
  BASE_RUNTIME_ASSERT(data || length == 0);
  BASE_RUNTIME_ASSERT(length >= 0);
  sha1_internal::update(ctx, static_cast<const uint8_t*>(data), static_cast<uint64_t>(length),
                        compress_portable);
  return 1;
}

int sha1_portable_final(Sha1Context* ctx, uint8_t* digest) {
  BASE_RUNTIME_ASSERT(ctx);
  BASE_RUNTIME_ASSERT(digest);
  sha1_internal::finish(ctx, digest, compress_portable);
  return 1;
}

int sha1_init(Sha1Context* ctx) {
  // The processor check runs at each of the three calls, not once per context.
  if (sha1_hardware_available()) return sha1_hardware_init(ctx);
  return sha1_portable_init(ctx);
}

int sha1_update(Sha1Context* ctx, const void* data, int64_t length) {
  if (sha1_hardware_available()) return sha1_hardware_update(ctx, data, length);
  return sha1_portable_update(ctx, data, length);
}

int sha1_final(Sha1Context* ctx, uint8_t* digest) {
  if (sha1_hardware_available()) return sha1_hardware_final(ctx, digest);
  return sha1_portable_final(ctx, digest);
}

uint8_t* sha1(const void* data, int64_t length, uint8_t* digest) {
  Sha1Context ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, data, length);
  sha1_final(&ctx, digest);
  return digest;
}

std::string sha1_hex(std::string_view bytes) {
  uint8_t digest[kSha1DigestLength];
  sha1(bytes.data(), static_cast<int64_t>(bytes.size()), digest);
  return to_hex(digest, kSha1DigestLength);
}

}  // namespace base

#include <arm_neon.h>

#include <utility>

#include "base/crypto/sha1_armv8.h"
#include "base/crypto/sha1_blocks.h"
#include "base/logging.h"

namespace base {
namespace {

// Four rounds of group G (0 to 19). w is the ring of the last four schedule
// groups; from group 4 on, SHA1SU0 and SHA1SU1 make group G's words from
// groups G-4 to G-1 in the slot of group G-4. SHA1H turns A into the E of
// the next group.
template <int G>
__attribute__((always_inline)) inline void armv8_group(uint32x4_t& abcd, uint32_t& e, uint32x4_t (&w)[4],
                                                       const uint32x4_t (&k)[4]) {
  if constexpr (G >= 4) {
    w[G % 4] = vsha1su1q_u32(vsha1su0q_u32(w[G % 4], w[(G + 1) % 4], w[(G + 2) % 4]), w[(G + 3) % 4]);
  }
  const uint32x4_t wk = vaddq_u32(w[G % 4], k[G / 5]);
  const uint32_t next_e = vsha1h_u32(vgetq_lane_u32(abcd, 0));
  if constexpr (G < 5)
    abcd = vsha1cq_u32(abcd, e, wk);
  else if constexpr (G >= 10 && G < 15)
    abcd = vsha1mq_u32(abcd, e, wk);
  else
    abcd = vsha1pq_u32(abcd, e, wk);
  e = next_e;
}

template <int... G>
__attribute__((always_inline)) inline void armv8_rounds(uint32x4_t& abcd, uint32_t& e, uint32x4_t (&w)[4],
                                                        const uint32x4_t (&k)[4],
                                                        std::integer_sequence<int, G...>) {
  (armv8_group<G>(abcd, e, w, k), ...);
}

// The whole compression of a block stays in vector registers; the state
// goes back to `h` after the last block.
void compress_armv8(uint32_t h[5], const uint8_t* blocks, size_t count) {
  const uint32x4_t k[4] = {vdupq_n_u32(0x5A827999u), vdupq_n_u32(0x6ED9EBA1u), vdupq_n_u32(0x8F1BBCDCu),
                           vdupq_n_u32(0xCA62C1D6u)};
  uint32x4_t abcd = vld1q_u32(h);
  uint32_t e = h[4];
  for (; count > 0; --count, blocks += kSha1BlockLength) {
    const uint32x4_t abcd_saved = abcd;
    const uint32_t e_saved = e;
    // The message words are big-endian.
    uint32x4_t w[4];
    for (int i = 0; i < 4; ++i) w[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(blocks + 16 * i)));
    armv8_rounds(abcd, e, w, k, std::make_integer_sequence<int, 20>());
    abcd = vaddq_u32(abcd, abcd_saved);
    e += e_saved;
  }
  vst1q_u32(h, abcd);
  h[4] = e;
}

}  // namespace

int sha1_armv8_init(Sha1Context* ctx) {
  BASE_RUNTIME_ASSERT(ctx);
  sha1_internal::set_initial_state(ctx);
  return 1;
}

int sha1_armv8_update(Sha1Context* ctx, const void* data, int64_t length) {
  BASE_RUNTIME_ASSERT(ctx);
  BASE_RUNTIME_ASSERT(data || length == 0);
  BASE_RUNTIME_ASSERT(length >= 0);
  sha1_internal::update(ctx, static_cast<const uint8_t*>(data), static_cast<uint64_t>(length),
                        compress_armv8);
  return 1;
}

int sha1_armv8_final(Sha1Context* ctx, uint8_t* digest) {
  BASE_RUNTIME_ASSERT(ctx);
  BASE_RUNTIME_ASSERT(digest);
  sha1_internal::finish(ctx, digest, compress_armv8);
  return 1;
}

}  // namespace base

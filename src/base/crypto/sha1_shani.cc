#include "base/crypto/sha1_shani.h"

#include <utility>

#include "base/crypto/sha1_blocks.h"
#include "base/logging.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace base {
namespace {

#if defined(__x86_64__) || defined(__i386__)

#define SHA1_SHANI_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// Four rounds of group G (0 to 19) with its share of the message schedule.
// E alternates between e0 and e1; m holds the schedule words of groups G to
// G + 3, and each group computes the words three groups ahead:
// SHA1MSG1 starts them, an XOR adds the middle term, SHA1MSG2 finishes them.
template <int G>
SHA1_SHANI_TARGET __attribute__((always_inline)) inline void shani_group(__m128i& abcd, __m128i& e0,
                                                                         __m128i& e1, __m128i (&m)[4]) {
  __m128i& e = (G % 2 == 0) ? e0 : e1;
  __m128i& next = (G % 2 == 0) ? e1 : e0;
  if constexpr (G == 0)
    e = _mm_add_epi32(e, m[0]);
  else
    e = _mm_sha1nexte_epu32(e, m[G % 4]);
  next = abcd;
  if constexpr (G >= 3 && G <= 18) m[(G + 1) % 4] = _mm_sha1msg2_epu32(m[(G + 1) % 4], m[G % 4]);
  abcd = _mm_sha1rnds4_epu32(abcd, e, G / 5);
  if constexpr (G >= 1 && G <= 16) m[(G + 3) % 4] = _mm_sha1msg1_epu32(m[(G + 3) % 4], m[G % 4]);
  if constexpr (G >= 2 && G <= 17) m[(G + 2) % 4] = _mm_xor_si128(m[(G + 2) % 4], m[G % 4]);
}

template <int... G>
SHA1_SHANI_TARGET __attribute__((always_inline)) inline void shani_rounds(__m128i& abcd, __m128i& e0,
                                                                          __m128i& e1, __m128i (&m)[4],
                                                                          std::integer_sequence<int, G...>) {
  (shani_group<G>(abcd, e0, e1, m), ...);
}

SHA1_SHANI_TARGET void compress_shani(uint32_t h[5], const uint8_t* blocks, size_t count) {
  // Bytes of each 32-bit word reversed, and the words in reverse order.
  const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
  for (; count > 0; --count, blocks += kSha1BlockLength) {
    const __m128i abcd_saved = abcd;
    const __m128i e_saved = e0;
    __m128i e1;
    // The schedule words are loaded as the groups first need them; the
    // compiler schedules the loads early anyway.
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byte_swap);
    shani_rounds(abcd, e0, e1, m, std::make_integer_sequence<int, 20>());
    // Group 19 used e1 and saved abcd into e0: e0 holds the A of round 76,
    // from which SHA1NEXTE derives the final E.
    e0 = _mm_sha1nexte_epu32(e0, e_saved);
    abcd = _mm_add_epi32(abcd, abcd_saved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
  h[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#else

void compress_shani(uint32_t[5], const uint8_t*, size_t) {
  BASE_RUNTIME_ASSERT(!"SHA extensions on x86 only");
}

#endif

}  // namespace

int sha1_shani_init(Sha1Context* ctx) {
  BASE_RUNTIME_ASSERT(ctx);
  sha1_internal::set_initial_state(ctx);
  return 1;
}

int sha1_shani_update(Sha1Context* ctx, const void* data, int64_t length) {
  BASE_RUNTIME_ASSERT(ctx);
  BASE_RUNTIME_ASSERT(data || length == 0);
  BASE_RUNTIME_ASSERT(length >= 0);
  sha1_internal::update(ctx, static_cast<const uint8_t*>(data), static_cast<uint64_t>(length),
                        compress_shani);
  return 1;
}

int sha1_shani_final(Sha1Context* ctx, uint8_t* digest) {
  BASE_RUNTIME_ASSERT(ctx);
  BASE_RUNTIME_ASSERT(digest);
  sha1_internal::finish(ctx, digest, compress_shani);
  return 1;
}

void sha1_shani_compress(Sha1Context* ctx) {
  BASE_RUNTIME_ASSERT(ctx);
  BASE_RUNTIME_ASSERT(ctx->block);
  compress_shani(ctx->h, ctx->block, 1);
  ctx->num = 0;
}

}  // namespace base

/*
 * Checks every SHA-1 road (portable, processor instructions, dispatching) against published
 * vectors and OpenSSL's EVP digest, with input fed whole and in pieces that cross 64-byte blocks.
 * A road whose instructions the processor lacks is skipped on its own, not the whole test. Further
 * tests cover the bit-count carry into Nh, zero-length updates that leave the context unchanged,
 * one SHANI compression step against one portable block, and caller errors that abort with the
 * asserted condition text.
 */
#include "base/crypto/sha1.h"

#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/crypto/sha1_hardware.h"
#include "base/crypto/sha1_shani.h"
#include "base/gadget/processor/processor_features.h"
#include "base/string_util.h"

namespace base {
namespace {

// One road's three operations.
struct Road {
  const char* name;
  int (*init)(Sha1Context*);
  int (*update)(Sha1Context*, const void*, int64_t);
  int (*final)(Sha1Context*, uint8_t*);
  // False keeps a road out of every loop below, since its instructions would stop the process.
  bool available;
};

// Rebuilt on each call, so availability is asked afresh.
std::vector<Road> roads() {
  return {
      {"portable", sha1_portable_init, sha1_portable_update, sha1_portable_final, true},
      {"hardware", sha1_hardware_init, sha1_hardware_update, sha1_hardware_final, sha1_hardware_available()},
      {"dispatch", sha1_init, sha1_update, sha1_final, true},
  };
}

// The digest of `message` fed in pieces of the given sizes, cycling through
// them; an empty list feeds it whole.
std::string digest_in_pieces(const Road& road, const std::string& message,
                             const std::vector<size_t>& pieces) {
  Sha1Context ctx;
  EXPECT_EQ(road.init(&ctx), 1);
  size_t pos = 0;
  // The i == 0 case makes an empty message with no pieces still call update once, with length 0.
  // With pieces {1, 63, 64, 100} and a 3-byte message, the lengths fed are 1, then min(63, 2) = 2.
  for (size_t i = 0; pos < message.size() || (pieces.empty() && i == 0); ++i) {
    size_t n = pieces.empty() ? message.size() : std::min(pieces[i % pieces.size()], message.size() - pos);
    EXPECT_EQ(road.update(&ctx, message.data() + pos, static_cast<int64_t>(n)), 1);
    pos += n;
  }
  uint8_t digest[kSha1DigestLength];
  EXPECT_EQ(road.final(&ctx, digest), 1);
  return to_hex(digest, kSha1DigestLength);
}

std::string openssl_sha1_hex(const std::string& message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(message.data(), message.size(), digest, &size, EVP_sha1(), nullptr), 1);
  return to_hex(digest, static_cast<int>(size));
}

// Bytes that differ from block to block.
std::string patterned(size_t size) {
  std::string text(size, '\0');
  // For example, i = 1 gives 131, and i = 7 gives (917 + 1) & 0xFF = 150.
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return text;
}

TEST(Sha1Test, StandardVectorsOnEveryRoad) {
  struct Vector {
    std::string message;
    const char* digest;
  } vectors[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
       "rstnopq"
       "rstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Road& road : roads()) {
    if (!road.available) continue;
    for (const Vector& v : vectors) {
      EXPECT_EQ(digest_in_pieces(road, v.message, {}), v.digest) << road.name << " " << v.message.size();
      // Cycling 1, 63, 64, 100 first finishes a block from a one-byte buffer, then feeds exactly
      // one block, then one block plus 36 buffered bytes.
      EXPECT_EQ(digest_in_pieces(road, v.message, {1, 63, 64, 100}), v.digest) << road.name;
    }
  }
  // Skipping after the loops keeps the portable and dispatch results but marks the run as
  // incomplete.
  if (!sha1_hardware_available()) GTEST_SKIP() << "no SHA-1 instructions: only the portable road ran";
}

TEST(Sha1Test, AgreesWithOpenSslAcrossBlockBoundariesAndChunkings) {
  const std::vector<std::vector<size_t>> chunkings = {{},          {1}, {63}, {64}, {100}, {1, 63, 64, 100},
                                                      {65, 3, 128}};
  // 55, 56 and 57 bracket the point where the 0x80 byte and the 8-byte length no longer fit in the
  // last block and a second padding block is needed; 119 and 120 repeat this one block later.
  std::vector<size_t> sizes = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096 + 17};
  for (size_t size = 0; size < 200; size += 7) sizes.push_back(size);
  for (size_t size : sizes) {
    std::string message = patterned(size);
    std::string expected = openssl_sha1_hex(message);
    for (const Road& road : roads()) {
      if (!road.available) continue;
      for (const auto& pieces : chunkings)
        EXPECT_EQ(digest_in_pieces(road, message, pieces), expected) << road.name << " size " << size;
    }
  }
}

TEST(Sha1Test, OneShotFormsAndEmptyInputs) {
  EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  std::string binary("a\0b", 3);
  EXPECT_EQ(sha1_hex(binary), openssl_sha1_hex(binary));

  uint8_t digest[kSha1DigestLength];
  // The one-shot form returns the digest pointer it was given.
  EXPECT_EQ(sha1("abc", 3, digest), digest);
  EXPECT_EQ(to_hex(digest, kSha1DigestLength), "a9993e364706816aba3e25717850c26c9cd0d89d");

  // An empty vector's data() may be null: a valid empty input on every road.
  std::vector<uint8_t> empty;
  EXPECT_EQ(to_hex(sha1(nullptr, 0, digest), kSha1DigestLength), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  for (const Road& road : roads()) {
    if (!road.available) continue;
    Sha1Context ctx;
    road.init(&ctx);
    // Two buffered bytes make num nonzero, so the zero-length calls meet a partly filled block.
    road.update(&ctx, "ab", 2);
    Sha1Context before = ctx;
    EXPECT_EQ(road.update(&ctx, empty.data(), 0), 1);
    EXPECT_EQ(road.update(&ctx, "x", 0), 1);
    // The whole context is compared, so a zero-length update may change no field, not even num or
    // block.
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof(ctx)), 0) << road.name;
  }
}

TEST(Sha1Test, BitCountCarriesIntoTheHighWord) {
  for (const Road& road : roads()) {
    if (!road.available) continue;
    Sha1Context ctx;
    road.init(&ctx);
    // This starts 256 bits below 2^32: 74 bytes add 592 bits, giving 0x100000150, so Nh becomes 1
    // and Nl wraps to 0x150, which the unsigned expression below also wraps to.
    ctx.Nl = 0xFFFFFF00u;
    std::string block = patterned(64 + 10);
    road.update(&ctx, block.data(), static_cast<int64_t>(block.size()));
    EXPECT_EQ(ctx.Nh, 1u) << road.name;
    EXPECT_EQ(ctx.Nl, 0xFFFFFF00u + 74 * 8) << road.name;
    // 74 = 64 + 10: one block is compressed and ten bytes stay buffered.
    EXPECT_EQ(ctx.num, 10);
  }
}

#if defined(__x86_64__)
TEST(Sha1Test, ShaniCompressStepMatchesThePortableBlock) {
  if (!ProcessorFeatures::has_sha()) GTEST_SKIP() << "no SHA extensions";
  std::string block = patterned(64);
  Sha1Context shani;
  sha1_shani_init(&shani);
  shani.block = reinterpret_cast<const uint8_t*>(block.data());
  // A nonzero num shows that the compression step resets it.
  shani.num = 5;
  sha1_shani_compress(&shani);
  EXPECT_EQ(shani.num, 0);

  Sha1Context portable;
  sha1_portable_init(&portable);
  sha1_portable_update(&portable, block.data(), 64);
  // A single full-block update compresses that block without padding, so both states must match.
  EXPECT_EQ(std::memcmp(shani.h, portable.h, sizeof(shani.h)), 0);
}
#endif

TEST(Sha1DeathTest, CallerErrorsStopTheProcess) {
  Sha1Context ctx;
  sha1_portable_init(&ctx);
  uint8_t digest[kSha1DigestLength];
  EXPECT_DEATH(sha1_portable_init(nullptr), "ctx");
  EXPECT_DEATH(sha1_portable_update(&ctx, nullptr, 1), "data \\|\\| length == 0");
  EXPECT_DEATH(sha1_portable_update(&ctx, "abc", -1), "length >= 0");
  EXPECT_DEATH(sha1_portable_final(&ctx, nullptr), "digest");
  EXPECT_DEATH(sha1_final(nullptr, digest), "ctx");
  // Nh:Nl is 2^64 - 8 bits, so the 8 bits of one more byte overflow the 64-bit count.
  ctx.Nh = 0xFFFFFFFFu;
  ctx.Nl = 0xFFFFFFF8u;
  EXPECT_DEATH(sha1_portable_update(&ctx, "a", 1), "fits");
  sha1_portable_init(&ctx);
  // 2^61 bytes times 8 is 2^64, which overflows in the multiplication itself.
  EXPECT_DEATH(sha1_portable_update(&ctx, "a", int64_t{1} << 61), "fits");

  // The processor's road checks its callers the same way.
  if (!sha1_hardware_available()) return;
  // Without the instructions these calls would stop on an illegal instruction, not on the asserted
  // condition.
  sha1_hardware_init(&ctx);
  EXPECT_DEATH(sha1_hardware_init(nullptr), "ctx");
  EXPECT_DEATH(sha1_hardware_update(&ctx, nullptr, 1), "data \\|\\| length == 0");
  EXPECT_DEATH(sha1_hardware_final(&ctx, nullptr), "digest");
  ctx.Nh = 0xFFFFFFFFu;
  ctx.Nl = 0xFFFFFFF8u;
  EXPECT_DEATH(sha1_hardware_update(&ctx, "a", 1), "fits");
}

}  // namespace
}  // namespace base

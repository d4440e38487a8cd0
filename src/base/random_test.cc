/*
 * Tests generate_uuid with the kernel source, with forced source bytes and with the fallback
 * generator. It checks fill_random_words' byte order against a default-seeded engine,
 * random_bytes' length rule, and the UTC time text. UuidTest puts the kernel source back after
 * each test.
 */
#include "base/random.h"

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace base {
namespace {

bool is_uuid_text(const std::string& text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Checks the version digit (13th) and the variant digit (17th).
void expect_version_4(const std::string& uuid) {
  ASSERT_TRUE(is_uuid_text(uuid)) << uuid;
  // Digit 12 is the high nibble of byte 6 and digit 16 that of byte 8; variant bits 10xx make it
  // 8, 9, a or b.
  EXPECT_EQ(uuid[12], '4') << uuid;
  EXPECT_NE(std::string("89ab").find(uuid[16]), std::string::npos) << uuid;
}

// Restores the kernel source after each test.
class UuidTest : public ::testing::Test {
 protected:
  void TearDown() override { internal::set_system_random_source_for_testing(nullptr); }
};

TEST_F(UuidTest, KernelUuidsAreVersion4AndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string uuid = generate_uuid();
    expect_version_4(uuid);
    seen.insert(uuid);
  }
  // All 64 UUIDs must differ.
  EXPECT_EQ(seen.size(), 64u);
}

TEST_F(UuidTest, VersionAndVariantBitsAreForcedInByteOrder) {
  internal::set_system_random_source_for_testing([](void* buffer, size_t length) {
    std::memset(buffer, 0xFF, length);
    return true;
  });
  // All 0xFF bytes: byte 6 becomes (0xFF & 0x0F) | 0x40 = 0x4F and byte 8 becomes (0xFF & 0x3F) |
  // 0x80 = 0xBF, so "4f" and "bf" appear at digits 12 and 16.
  EXPECT_EQ(generate_uuid(), "ffffffffffff4fffbfffffffffffffff");
  internal::set_system_random_source_for_testing([](void* buffer, size_t length) {
    std::memset(buffer, 0x00, length);
    return true;
  });
  // All zero bytes leave only the forced 0x40 and 0x80.
  EXPECT_EQ(generate_uuid(), "00000000000040008000000000000000");
}

TEST_F(UuidTest, FallbackWhenTheSystemSourceFails) {
  internal::set_system_random_source_for_testing([](void*, size_t) { return false; });
  std::string first = generate_uuid();
  std::string second = generate_uuid();
  expect_version_4(first);
  expect_version_4(second);
  // Both UUIDs come from the one process-wide Mersenne Twister, which advances between calls, so
  // they differ.
  EXPECT_NE(first, second);
}

TEST(RandomBytesTest, WordsAreGeneratorOutputsInLittleEndianOrder) {
  std::mt19937 engine;  // the standard default seed, 5489
  unsigned char buffer[12];
  // The 0xEE filler shows any write past the requested 8 bytes.
  std::memset(buffer, 0xEE, sizeof(buffer));
  internal::fill_random_words(engine, buffer, 8);
  // The first two outputs of the default-seeded MT19937.
  const uint32_t expected[2] = {3499211612u, 581869302u};
  for (int i = 0; i < 2; ++i) {
    // The top byte is cast to uint32_t because shifting a promoted int left by 24 could overflow
    // it.
    uint32_t word = buffer[4 * i] | buffer[4 * i + 1] << 8 | buffer[4 * i + 2] << 16 |
                    static_cast<uint32_t>(buffer[4 * i + 3]) << 24;
    EXPECT_EQ(word, expected[i]) << i;
  }
  for (int i = 8; i < 12; ++i) EXPECT_EQ(buffer[i], 0xEE) << "written past the length";

  unsigned char untouched = 0xEE;
  // Zero passes the multiple-of-4 check and draws no words.
  random_bytes(&untouched, 0);
  EXPECT_EQ(untouched, 0xEE);
}

TEST(RandomBytesTest, LengthNotAMultipleOfFourStops) {
  unsigned char buffer[8] = {};
  // Six leaves 6 % 4 = 2, so the assertion stops the process with this message.
  EXPECT_DEATH(random_bytes(buffer, 6), "Assertion failed: length % 4 == 0, file src/base/random.cc");
}

TEST(TimeTextTest, UtcDateTimeAndZeroOffset) {
  std::string text = current_time_string();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \+0000)"))) << text;
}

}  // namespace
}  // namespace base

/*
 * Tests Pickle against exact bytes and its failure rules. It covers the byte layout with header
 * words, typed reads in order, failed reads that change nothing, iterators from another pickle,
 * and read-only views over serialised bytes. It also covers complete_size on stream prefixes,
 * growth over many writes, and resize and set_payload_size at the block's limits.
 */
#include "base/pickle.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

std::string bytes_of(const Pickle& pickle) { return std::string(pickle.data(), pickle.size()); }

// Least significant byte first, so le32(10) is 0x0A followed by three zero bytes.
std::string le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

TEST(PickleTest, WritesTheLayoutByteForByte) {
  Pickle pickle(12);
  EXPECT_EQ(pickle.header_size(), 12u);
  EXPECT_EQ(pickle.payload_size(), 0u);
  // A new pickle's whole header is zero, the size word included.
  EXPECT_EQ(bytes_of(pickle), std::string(12, '\0'));

  ASSERT_TRUE(pickle.write_int32(5));
  ASSERT_TRUE(pickle.write_string("ab"));
  // 10 = 4 for the int32, 4 for the string's length word and 2 for "ab".
  EXPECT_EQ(pickle.payload_size(), 10u);
  EXPECT_EQ(std::string(pickle.payload(), 10), std::string("\x05\0\0\0\x02\0\0\0ab", 10));

  // The owner's header words; the first one is the pickle's own.
  EXPECT_TRUE(pickle.set_header_word(1, 1));
  EXPECT_TRUE(pickle.set_header_word(2, 0xFFFFFFFF));
  // Word 0 is the payload size and is refused; word 3 would lie past a 12-byte header, which holds
  // only three words.
  EXPECT_FALSE(pickle.set_header_word(0, 99));
  EXPECT_FALSE(pickle.set_header_word(3, 99));
  EXPECT_EQ(bytes_of(pickle),
            le32(10) + le32(1) + le32(0xFFFFFFFF) + std::string("\x05\0\0\0\x02\0\0\0ab", 10));
  EXPECT_EQ(pickle.header_word(0), 10u);
  EXPECT_EQ(pickle.header_word(2), 0xFFFFFFFFu);
  EXPECT_EQ(pickle.header_word(3), std::nullopt);

  Pickle plain;
  EXPECT_EQ(plain.header_size(), 4u);
  ASSERT_TRUE(plain.write_int64(-2));
  ASSERT_TRUE(plain.write_double(0.5));
  ASSERT_TRUE(plain.write_float(1.0f));
  ASSERT_TRUE(plain.write_data("xyz", 3));
  ASSERT_TRUE(plain.write_bytes("!", 1));
  // The payload size 28 is 8 + 8 + 4, plus 4 for the length word and 3 for "xyz", plus 1, because
  // write_bytes adds no length word.
  EXPECT_EQ(bytes_of(plain), le32(28) + std::string("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) +
                                 std::string("\0\0\0\0\0\0\xE0\x3F", 8) + std::string("\0\0\x80\x3F", 4) +
                                 le32(3) + "xyz!");
}

TEST(PickleTest, ReadsBackEveryTypeInOrder) {
  Pickle pickle;
  // The embedded NUL checks that strings carry a byte count, not a terminator.
  const std::string text("a\0b", 3);
  ASSERT_TRUE(pickle.write_int32(std::numeric_limits<int32_t>::min()));
  ASSERT_TRUE(pickle.write_int64(std::numeric_limits<int64_t>::max()));
  ASSERT_TRUE(pickle.write_float(-0.25f));
  ASSERT_TRUE(pickle.write_double(std::numeric_limits<double>::quiet_NaN()));
  ASSERT_TRUE(pickle.write_string(text));
  ASSERT_TRUE(pickle.write_string(""));
  ASSERT_TRUE(pickle.write_int32(7));

  Pickle::Iterator iterator = nullptr;
  int32_t i32;
  int64_t i64;
  float f;
  double d;
  // empty starts non-empty to show that reading a zero-length string replaces the old content.
  std::string s, empty = "old";
  ASSERT_TRUE(pickle.read_int32(iterator, &i32));
  ASSERT_TRUE(pickle.read_int64(iterator, &i64));
  ASSERT_TRUE(pickle.read_float(iterator, &f));
  ASSERT_TRUE(pickle.read<double>(iterator, &d));
  ASSERT_TRUE(pickle.read_string(iterator, &s));
  ASSERT_TRUE(pickle.read_string(iterator, &empty));
  ASSERT_TRUE(pickle.read<int32_t>(iterator, &i32));
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(f, -0.25f);
  EXPECT_TRUE(std::isnan(d));
  EXPECT_EQ(s, text);
  EXPECT_EQ(empty, "");
  EXPECT_EQ(i32, 7);
  EXPECT_EQ(pickle.remaining(iterator), 0u);
  // With nothing left, a further read fails.
  EXPECT_FALSE(pickle.read_int32(iterator, &i32));
}

TEST(PickleTest, AFailedReadChangesNothing) {
  Pickle pickle;
  ASSERT_TRUE(pickle.write_int32(1));
  ASSERT_TRUE(pickle.write_bytes("xy", 2));  // a payload of 6 bytes

  Pickle::Iterator iterator = nullptr;
  int32_t value = 0;
  ASSERT_TRUE(pickle.read_int32(iterator, &value));
  const Pickle::Iterator after_first = iterator;
  value = 42;
  // Only the 2 bytes "xy" remain, fewer than an int32 needs, so the iterator and the value must
  // stay put.
  EXPECT_FALSE(pickle.read_int32(iterator, &value));
  EXPECT_EQ(iterator, after_first);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(pickle.remaining(iterator), 2u);
  int64_t wide = 0;
  EXPECT_FALSE(pickle.read_int64(iterator, &wide));
}

TEST(PickleTest, RefusesBadStringLengths) {
  struct Case {
    const char* name;
    std::string payload;
  };
  // Read as int32, the first two length words are -1 and INT32_MIN; 5 exceeds the 4 bytes that
  // follow; the last payload is too short even for the length word.
  const Case cases[] = {
      {"negative length", le32(0xFFFFFFFF) + "abcd"},
      {"most negative length", le32(0x80000000) + "abcd"},
      {"one byte past the end", le32(5) + "abcd"},
      {"length word cut short", std::string("\x01\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pickle pickle;
    ASSERT_TRUE(pickle.write_bytes(c.payload.data(), c.payload.size()));
    Pickle::Iterator iterator = pickle.payload();
    std::string value = "kept";
    EXPECT_FALSE(pickle.read_string(iterator, &value));
    EXPECT_EQ(value, "kept");
    // Even when the length word itself was readable, the iterator stays at the start.
    EXPECT_EQ(iterator, pickle.payload());
  }
}

TEST(PickleTest, ReadsNothingThroughAForeignIterator) {
  Pickle pickle, other;
  ASSERT_TRUE(pickle.write_int32(1));
  ASSERT_TRUE(other.write_int32(2));
  int32_t value = 0;
  Pickle::Iterator foreign = other.payload();
  // other's payload lies outside this pickle's payload, so the address check rejects it without
  // reading.
  EXPECT_FALSE(pickle.read_int32(foreign, &value));
  EXPECT_EQ(pickle.remaining(foreign), 0u);
  // One byte before the payload start fails the lower bound.
  Pickle::Iterator before = pickle.payload() - 1;
  EXPECT_FALSE(pickle.read_int32(before, &value));
  EXPECT_EQ(value, 0);
}

TEST(PickleTest, AViewReadsInPlaceAndNeverWrites) {
  Pickle source(12);
  ASSERT_TRUE(source.set_header_word(1, 6));
  ASSERT_TRUE(source.write_int32(-9));
  ASSERT_TRUE(source.write_string("view"));
  const std::string bytes = bytes_of(source);

  // source's bytes are a 12-byte header plus a 12-byte payload (4 for -9, 4 for the length and 4
  // for "view"), so the view infers a 12-byte header.
  Pickle view(bytes.data(), bytes.size());
  EXPECT_TRUE(view.is_view());
  EXPECT_TRUE(view.is_readable());
  EXPECT_EQ(view.header_size(), 12u);
  EXPECT_EQ(view.header_word(1), 6u);
  EXPECT_EQ(view.data(), bytes.data());
  Pickle::Iterator iterator = nullptr;
  int32_t value;
  std::string text;
  ASSERT_TRUE(view.read_int32(iterator, &value));
  ASSERT_TRUE(view.read_string(iterator, &text));
  EXPECT_EQ(value, -9);
  EXPECT_EQ(text, "view");

  EXPECT_FALSE(view.write_int32(1));
  EXPECT_FALSE(view.write_int64(1));
  EXPECT_FALSE(view.write_float(1));
  EXPECT_FALSE(view.write_double(1));
  EXPECT_FALSE(view.write_string("x"));
  EXPECT_FALSE(view.write_data("x", 1));
  EXPECT_FALSE(view.write_bytes("x", 1));
  EXPECT_EQ(view.append_space(1), nullptr);
  EXPECT_FALSE(view.resize(1024));
  EXPECT_FALSE(view.set_payload_size(0));
  EXPECT_FALSE(view.set_header_word(1, 0));
  EXPECT_EQ(bytes, bytes_of(source));
}

TEST(PickleTest, AViewThatDoesNotHoldItsPayloadIsUnreadable) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // One case stores 5 with only 4 bytes after the word. Another is 10 bytes storing 7, which would
  // leave a 3-byte header. The last stores 0xFFFFFFFF over 8 bytes.
  const Case cases[] = {
      {"empty", ""},
      {"shorter than the size word", std::string("\0\0\0", 3)},
      {"payload larger than the bytes", le32(5) + "abcd"},
      {"payload leaves a header below 4 bytes", le32(7) + "abcdef"},
      {"payload size at its maximum", le32(0xFFFFFFFF) + "abcdefgh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pickle view(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(view.is_readable());
    EXPECT_EQ(view.size(), 0u);
    EXPECT_EQ(view.payload_size(), 0u);
    // An unreadable view has no buffer, so even word 0 is absent.
    EXPECT_EQ(view.header_word(0), std::nullopt);
    Pickle::Iterator iterator = nullptr;
    int32_t value;
    std::string text;
    EXPECT_FALSE(view.read_int32(iterator, &value));
    EXPECT_FALSE(view.read_string(iterator, &text));
    EXPECT_EQ(view.remaining(iterator), 0u);
  }
  // The smallest readable view: the size word and nothing else.
  const std::string empty = le32(0);
  Pickle view(empty.data(), empty.size());
  EXPECT_TRUE(view.is_readable());
  EXPECT_EQ(view.header_size(), 4u);
  EXPECT_EQ(view.payload_size(), 0u);
}

TEST(PickleTest, CompleteSizeFindsAWholePickle) {
  struct Case {
    const char* name;
    size_t header_size;
    std::string bytes;
    size_t expected;
  };
  // A size word of 4, an owner word of 11, then 4 payload bytes: 12 bytes in all.
  const std::string message = le32(4) + le32(11) + "abcd";  // an 8-byte header
  // Fewer than 8 bytes give 0; 11 bytes hold only 3 of the 4 payload bytes and give 0; bytes of a
  // following pickle are ignored, giving 12; a header of 2 cannot hold the size word and gives 0.
  const Case cases[] = {
      {"less than the header", 8, message.substr(0, 7), 0},
      {"exactly one", 8, message, 12},
      {"one byte short", 8, message.substr(0, 11), 0},
      {"one and the start of the next", 8, message + message.substr(0, 5), 12},
      {"empty payload", 4, le32(0), 4},
      {"huge stored size", 8, le32(0xFFFFFFFF) + le32(0) + "abcd", 0},
      {"header below the size word", 2, message, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Pickle::complete_size(c.header_size, c.bytes.data(), c.bytes.size()), c.expected);
  }
}

TEST(PickleTest, GrowsAsFarAsWritesGo) {
  Pickle pickle(8);
  constexpr int kCount = 100000;
  // 100000 int32 values make a 400000-byte payload, reached by repeated doubling.
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(pickle.write_int32(i));
  EXPECT_EQ(pickle.payload_size(), 4u * kCount);
  Pickle::Iterator iterator = nullptr;
  for (int i = 0; i < kCount; ++i) {
    int32_t value;
    ASSERT_TRUE(pickle.read_int32(iterator, &value));
    ASSERT_EQ(value, i);
  }

  char* space = pickle.append_space(3);
  ASSERT_NE(space, nullptr);
  space[0] = 'a';
  EXPECT_EQ(pickle.payload_size(), 4u * kCount + 3);
  // A negative length is refused before any space is taken, so the size stays at 400003.
  EXPECT_FALSE(pickle.write_data("x", -1));
  EXPECT_EQ(pickle.payload_size(), 4u * kCount + 3);
}

// The length word and the bytes are one write: when the bytes do not fit
// below the 4 GiB cap, the length is not written either. The payload is
// almost 2 GiB of space never touched, which takes address space but next
// to no memory.
TEST(PickleTest, AFailedWriteDataLeavesThePickleUnchanged) {
  constexpr size_t kLength = INT32_MAX;
  // Room for the length word, not for kLength bytes after it.
  constexpr size_t kPayload = UINT32_MAX - sizeof(int32_t) - kLength + 1;
  Pickle pickle;
  if (pickle.append_space(kPayload) == nullptr) GTEST_SKIP() << "no room for a 2 GiB payload";
  // The source is never read, since the space check fails before any copy.
  EXPECT_FALSE(pickle.write_data(pickle.payload(), static_cast<int32_t>(kLength)));
  EXPECT_EQ(pickle.payload_size(), kPayload);
}

TEST(PickleTest, ResizeAndPayloadSizeKeepTheBlockWhole) {
  Pickle pickle;
  ASSERT_TRUE(pickle.write_int64(1));  // 12 bytes used
  // 11 bytes would cut into the 12 in use.
  EXPECT_FALSE(pickle.resize(11));
  ASSERT_TRUE(pickle.resize(12));
  // A 12-byte block with a 4-byte header holds at most 8 payload bytes.
  EXPECT_FALSE(pickle.set_payload_size(9));  // beyond the block
  // reserve needs 16 bytes and doubles the 12-byte block to 24.
  ASSERT_TRUE(pickle.write_int32(3));        // grows again
  ASSERT_TRUE(pickle.resize(64));
  ASSERT_TRUE(pickle.set_payload_size(4));
  // Shrinking to 4 keeps the low half of the int64 1. Growing back to 20 zeroes payload bytes 4 to
  // 19, which covers the 3 written earlier.
  ASSERT_TRUE(pickle.set_payload_size(20));  // the bytes that join are zero
  EXPECT_EQ(std::string(pickle.payload(), 20), std::string("\x01\0\0\0", 4) + std::string(16, '\0'));
  // A 64-byte block with a 4-byte header holds at most 60 payload bytes.
  EXPECT_FALSE(pickle.set_payload_size(61));
}

}  // namespace
}  // namespace base

#include "base/alloc.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace base {
namespace {

uint64_t header_word(const void* block, int offset) {
  uint64_t word;
  std::memcpy(&word, static_cast<const char*>(block) - offset, sizeof(word));
  return word;
}

TEST(AlignedMallocTest, BlockIsAlignedAndHeaderHoldsSizeAndAllocation) {
  struct Case {
    uint64_t size;
    uint64_t alignment;
  } cases[] = {{0, 64}, {100, 4096}, {1, 1}, {7, 2}, {33, 8}, {4096, 16}, {5000, 65536}};
  for (const Case& c : cases) {
    void* block = aligned_malloc(c.size, c.alignment);
    ASSERT_NE(block, nullptr) << c.size << "/" << c.alignment;
    uintptr_t address = reinterpret_cast<uintptr_t>(block);
    EXPECT_EQ(address % c.alignment, 0u) << c.alignment;
    EXPECT_EQ(header_word(block, 16), c.size);
    uint64_t start = header_word(block, 8);
    // The block lies at least 16 bytes into its allocation and no further
    // than the slack allows.
    EXPECT_GE(address, start + 16);
    EXPECT_LE(address + c.size, start + c.size + c.alignment + 15);
    std::memset(block, 0xA5, c.size);  // the whole block is writable
    aligned_free(block);
  }
}

TEST(AlignedMallocTest, SizesThatWrapGiveNull) {
  EXPECT_EQ(aligned_malloc(UINT64_MAX, 64), nullptr);
  EXPECT_EQ(aligned_malloc(UINT64_MAX - 15, 1), nullptr);
  EXPECT_EQ(aligned_malloc(UINT64_MAX - 70, 64), nullptr);
  EXPECT_EQ(aligned_malloc(UINT64_MAX - (uint64_t{1} << 62), uint64_t{1} << 62), nullptr);
}

// Both forms hand malloc's own address back to free: a wrong one is a bad
// free and a block not freed a leak, which the sanitizer build reports.
// Null does nothing.
TEST(AlignedMallocTest, BothFreeFormsReleaseTheWholeAllocation) {
  for (uint64_t alignment : {1u, 8u, 16u, 64u, 4096u}) {
    for (uint64_t size : {0u, 1u, 100u, 70000u}) {
      aligned_free(aligned_malloc(size, alignment));
      aligned_free(reinterpret_cast<void*>(0x1234), aligned_malloc(size, alignment));
    }
  }
  aligned_free(nullptr);
  aligned_free(reinterpret_cast<void*>(0x1234), nullptr);
}

TEST(AlignedMallocDeathTest, AlignmentMustBeANonZeroPowerOfTwo) {
  EXPECT_DEATH(aligned_malloc(16, 0), "alignment != 0");
  EXPECT_DEATH(aligned_malloc(16, 48), "alignment & \\(alignment - 1\\)");
}

TEST(AllocateMemoryTest, PlainBlocks) {
  void* block = allocate_memory(64);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0, 64);
  free_memory(block);
  free_memory(nullptr);
}

}  // namespace
}  // namespace base

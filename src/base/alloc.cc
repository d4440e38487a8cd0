#include "base/alloc.h"

#include <cstdlib>
#include <cstring>

#include "base/logging.h"

namespace base {
namespace {

// Header words in front of an aligned block.
constexpr uint64_t kSizeOffset = 16;
constexpr uint64_t kBaseOffset = 8;
// Slack that, with the alignment added, puts the block at least 16 bytes into
// its allocation whatever the alignment: room for the header.
constexpr uint64_t kHeaderRoom = 15;

static_assert(sizeof(size_t) == sizeof(uint64_t), "64-bit builds only");

void write_word(void* block, uint64_t offset, uint64_t word) {
  std::memcpy(static_cast<char*>(block) - offset, &word, sizeof(word));
}

}  // namespace

void* allocate_memory(uint64_t size) { return std::malloc(size); }

void free_memory(void* block) { std::free(block); }

void* aligned_malloc(uint64_t size, uint64_t alignment) {
  BASE_RUNTIME_ASSERT(alignment != 0);
  BASE_RUNTIME_ASSERT((alignment & (alignment - 1)) == 0);
  // size + alignment + 15 must not wrap.
  if (size > UINT64_MAX - kHeaderRoom || alignment > UINT64_MAX - kHeaderRoom - size) return nullptr;
  void* allocation = std::malloc(size + alignment + kHeaderRoom);
  if (allocation == nullptr) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(allocation);
  uintptr_t address = (start + kHeaderRoom + alignment) & ~static_cast<uintptr_t>(alignment - 1);
  void* block = reinterpret_cast<void*>(address);
  write_word(block, kSizeOffset, size);
  write_word(block, kBaseOffset, static_cast<uint64_t>(start));
  return block;
}

void aligned_free(void* block) {
  if (block == nullptr) return;
  uint64_t start;
  std::memcpy(&start, static_cast<const char*>(block) - kBaseOffset, sizeof(start));
  std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(start)));
}

void aligned_free(void* /*context*/, void* block) { aligned_free(block); }

}  // namespace base

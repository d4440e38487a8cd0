// Raw memory blocks of the base library.
//
// Plain blocks come straight from the heap. Aligned blocks carry a hidden
// header of two 64-bit words right in front of the address handed out:
//
//   block - 16: the requested size in bytes
//   block -  8: the address malloc returned (the start of the allocation)
//
// One malloc of size + alignment + 15 bytes holds header and block; the
// block starts at the allocation + 15 + alignment, rounded down to a multiple
// of the alignment. Image pixels are aligned to the page size, tensor
// buffers to 64 bytes.

#ifndef BASE_ALLOC_H_
#define BASE_ALLOC_H_

#include <cstdint>

namespace base {

// A block of `size` bytes from the heap, or null when the heap is exhausted.
// Free it with free_memory.
void* allocate_memory(uint64_t size);
void free_memory(void* block);

// A block of `size` uninitialised bytes whose address is a multiple of
// `alignment`, or null when the heap is exhausted or size and alignment
// together exceed what one allocation can hold. Neither throws nor logs.
// The alignment must be a non-zero power of two; anything else stops the
// process. Free the block with aligned_free only.
void* aligned_malloc(uint64_t size, uint64_t alignment);

// Frees a block from aligned_malloc; null does nothing.
void aligned_free(void* block);
// The same, in the shape of an allocator's free callback: the first argument
// is ignored.
void aligned_free(void* context, void* block);

}  // namespace base

#endif  // BASE_ALLOC_H_

// Pickle: the byte buffer in which the system serialises data.
//
// A pickle is one contiguous block: a header, whose first 32-bit word is the
// payload size in bytes, followed by the payload, typed values appended one
// after the other with no alignment and no padding:
//
//   int32, float     4 bytes       int64, double    8 bytes
//   string           int32 byte count, then the bytes (no terminator)
//
// Every build is little-endian, so the format is little-endian throughout.
// The header words after the first belong to the owner: a binary document
// keeps its version and type there (12-byte header), a pipe message its
// message type (8-byte header). Pickle itself writes only the first word.
//
// Values are read back in order with an iterator, a pointer into the
// payload that the reader owns. A null iterator stands for the start of the
// payload. Every read checks the bytes it needs against the bytes that
// remain and never forms a pointer outside the payload; a failed read
// returns false and leaves the destination and the iterator as they were.
//
// A pickle either owns its block (malloc'ed, grown geometrically) or is a
// read-only view over memory that holds one whole pickle. A view never
// writes; a view whose stored payload size does not fit its bytes is
// unreadable: every read on it fails. Nothing throws.

#ifndef BASE_PICKLE_H_
#define BASE_PICKLE_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace base {

static_assert(std::endian::native == std::endian::little, "the pickle format is little-endian");

class Pickle {
 public:
  // The read position inside the payload; null before the first read.
  using Iterator = const char*;

  // The size of the first header word, the payload size.
  static constexpr size_t kPayloadSizeBytes = sizeof(uint32_t);
  // The block a new pickle starts with.
  static constexpr size_t kInitialCapacity = 64;

  // An empty pickle with a 4-byte header.
  Pickle();
  // An empty pickle with a header of `header_size` bytes (at least 4), all
  // of it zero. When even the first block cannot be allocated, every write
  // fails and the pickle reads as empty.
  explicit Pickle(size_t header_size);
  // A read-only view over `size` bytes holding one whole pickle. The header
  // size is `size` minus the payload size stored in the first word; when
  // that leaves less than the 4-byte first word (or `size` is smaller than
  // that word) the view is unreadable. The memory must outlive the view.
  Pickle(const void* data, size_t size);
  virtual ~Pickle();

  Pickle(const Pickle&) = delete;
  Pickle& operator=(const Pickle&) = delete;

  bool is_view() const { return capacity_ == kViewCapacity; }
  // False for an unreadable view (and a pickle without a block).
  bool is_readable() const { return buffer_ != nullptr; }

  size_t header_size() const { return header_size_; }
  // The first header word.
  uint32_t payload_size() const;
  // The whole pickle, header then payload: size() bytes at data().
  const char* data() const { return buffer_; }
  size_t size() const { return buffer_ ? header_size_ + payload_size() : 0; }
  const char* payload() const { return buffer_ ? buffer_ + header_size_ : nullptr; }

  // The 32-bit header word at `index` (0 is the payload size); nothing when
  // the header does not hold it.
  std::optional<uint32_t> header_word(size_t index) const;
  // Stores an owner's header word (index 1 or above, inside the header).
  // False on a view or for a word the header does not hold.
  [[nodiscard]] bool set_header_word(size_t index, uint32_t value);

  // When `data` holds at least one whole pickle with this header size: the
  // size of that pickle, header size plus the stored payload size. 0
  // otherwise, also when the bytes do not hold the header.
  static size_t complete_size(size_t header_size, const void* data, size_t length);

  // Typed writes append to the payload. They fail (false, the pickle
  // unchanged) on a view, when the allocator fails and when the payload
  // would reach 4 GiB.
  [[nodiscard]] bool write_int32(int32_t value) { return write_bytes(&value, sizeof(value)); }
  [[nodiscard]] bool write_int64(int64_t value) { return write_bytes(&value, sizeof(value)); }
  [[nodiscard]] bool write_float(float value) { return write_bytes(&value, sizeof(value)); }
  [[nodiscard]] bool write_double(double value) { return write_bytes(&value, sizeof(value)); }
  // The length as int32, then the bytes; a string of 2 GiB or more fails.
  [[nodiscard]] bool write_string(const std::string& value);
  // The same form as write_string from a byte range; a negative length fails.
  [[nodiscard]] bool write_data(const void* data, int32_t length);
  // The bytes alone, without a length.
  [[nodiscard]] bool write_bytes(const void* data, size_t length);
  // Grows the payload by `length` bytes and returns them, content unset;
  // null where a write would fail. The pointer is good until the next write.
  [[nodiscard]] char* append_space(size_t length);
  // Reallocates the block to exactly `capacity` bytes. False on a view, for a
  // capacity below header plus payload, or when the allocator fails; the
  // pickle is then unchanged.
  [[nodiscard]] bool resize(size_t capacity);
  // Overwrites the first header word. Only sizes that the block holds are
  // taken (false otherwise, and on a view); bytes that join the payload are
  // zero.
  [[nodiscard]] bool set_payload_size(uint32_t payload_size);

  // Typed reads copy the value at the iterator and advance past it.
  [[nodiscard]] bool read_int32(Iterator& iterator, int32_t* value) const { return read(iterator, value); }
  [[nodiscard]] bool read_int64(Iterator& iterator, int64_t* value) const { return read(iterator, value); }
  [[nodiscard]] bool read_float(Iterator& iterator, float* value) const { return read(iterator, value); }
  [[nodiscard]] bool read_double(Iterator& iterator, double* value) const { return read(iterator, value); }
  // An int32 length, then that many bytes. A negative length, or one past the
  // payload's end, fails.
  [[nodiscard]] bool read_string(Iterator& iterator, std::string* value) const;

  // The typed read of a number's size.
  template <typename T>
  [[nodiscard]] bool read(Iterator& iterator, T* value) const {
    static_assert(std::is_arithmetic_v<T>, "a pickle stores numbers and strings");
    const char* bytes = claim(iterator, sizeof(T));
    if (!bytes) return false;
    std::memcpy(value, bytes, sizeof(T));
    return true;
  }

  // The payload bytes after the iterator; 0 for an iterator that does not
  // point into the payload. Lets a reader check a count before it allocates.
  size_t remaining(Iterator iterator) const;

 private:
  static constexpr size_t kViewCapacity = SIZE_MAX;

  // Makes room for `length` more payload bytes; false where a write fails.
  bool reserve(size_t length);
  // The `length` bytes at the iterator, which moves past them; null (the
  // iterator unchanged, a null one set to the payload start) when fewer
  // remain.
  const char* claim(Iterator& iterator, size_t length) const;
  void store_payload_size(uint32_t size);

  char* buffer_ = nullptr;
  size_t header_size_;
  size_t capacity_;  // kViewCapacity marks a view
};

}  // namespace base

#endif  // BASE_PICKLE_H_

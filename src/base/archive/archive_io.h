// ArchiveIO: the byte source an Archive reads its file through.

#ifndef BASE_ARCHIVE_ARCHIVE_IO_H_
#define BASE_ARCHIVE_ARCHIVE_IO_H_

#include <cstdint>

namespace base {

class ArchiveIO {
 public:
  ArchiveIO() = default;
  ArchiveIO(const ArchiveIO&) = delete;
  ArchiveIO& operator=(const ArchiveIO&) = delete;
  virtual ~ArchiveIO() = default;

  // True when the source is open and its last operation succeeded.
  virtual bool good() = 0;
  // Reads exactly `size` bytes at the current position into `ptr`; false
  // when fewer are there or the read fails (a negative size fails).
  [[nodiscard]] virtual bool read(void* ptr, int32_t size) = 0;
  // Moves to `offset` from the start. A seek forgets the failure of an
  // earlier read or seek, so one failed read does not fail every later one.
  [[nodiscard]] virtual bool seek(int32_t offset) = 0;
  // The size of the whole source in bytes, -1 when unknown.
  virtual int64_t size() = 0;

  // Reads one value of a plain type in the file's (little-endian) order.
  template <typename T>
  [[nodiscard]] bool read(T* value) {
    return read(static_cast<void*>(value), static_cast<int32_t>(sizeof(T)));
  }
};

}  // namespace base

#endif  // BASE_ARCHIVE_ARCHIVE_IO_H_

// ArchiveIO: the byte source an Archive reads its file through.

#ifndef BASE_ARCHIVE_ARCHIVE_IO_H_
#define BASE_ARCHIVE_ARCHIVE_IO_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace base {

// A whole archive file mapped read-only into memory; unmapped when the last
// holder lets go of it.
class ArchiveMapping {
 public:
  // Takes over the mapping of `size` bytes at `address` (made by mmap).
  ArchiveMapping(void* address, size_t size) : address_(address), size_(size) {}
  ArchiveMapping(const ArchiveMapping&) = delete;
  ArchiveMapping& operator=(const ArchiveMapping&) = delete;
  ~ArchiveMapping();

  const unsigned char* data() const { return static_cast<const unsigned char*>(address_); }
  size_t size() const { return size_; }
  // Takes the pages under [data, data + size) out of the process's memory:
  // they stay in the file and are read again when touched. For bytes no
  // longer used, so that a mapping kept for the process's life does not
  // hold every file that was once read.
  void release(const unsigned char* data, size_t size) const;

 private:
  void* address_;
  size_t size_;
};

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
  // The whole source mapped read-only, made at the first call and kept;
  // null when the source cannot be mapped (this one cannot).
  virtual std::shared_ptr<const ArchiveMapping> map() { return nullptr; }

  // Reads one value of a plain type in the file's (little-endian) order.
  template <typename T>
  [[nodiscard]] bool read(T* value) {
    return read(static_cast<void*>(value), static_cast<int32_t>(sizeof(T)));
  }
};

}  // namespace base

#endif  // BASE_ARCHIVE_ARCHIVE_IO_H_

#include "base/archive/archive_file.h"

#include <stdexcept>

#include <fmt/format.h>

#include "base/archive/archive.h"
#include "base/error.h"

namespace base {
#define ARCHIVE_READ_CHECK(expression) \
  if (!(expression)) BASE_THROW_RUNTIME_ERROR(#expression " failed")

ArchiveExtent* ArchiveDirectory::lookup(const std::string& name) const {
  for (const ArchiveRecord& record : records_) {
    if (record.name == name) return archive_->extent(record.extent);
  }
  return nullptr;
}

bool ArchiveDirectory::contains(const std::string& name) const {
  for (const ArchiveRecord& record : records_) {
    if (record.name == name) return true;
  }
  return false;
}

bool ArchiveFile::read(void* ptr) {
  ARCHIVE_READ_CHECK(archive_->io()->seek(offset_));
  ARCHIVE_READ_CHECK(archive_->io()->read(ptr, length_));
  return true;
}

bool ArchiveFile::read_at(void* ptr, uint32_t offset, uint32_t size) {
  // The open archive guarantees 0 <= offset_ and offset_ + length_ <= 2^31 - 1,
  // so a range inside the file cannot overflow either sum below.
  uint32_t length = static_cast<uint32_t>(length_);
  if (offset > length || size > length - offset) {
    BASE_THROW_RUNTIME_ERROR(
        fmt::format("read_at({}, {}) outside the file of {} bytes", offset, size, length_));
  }
  ARCHIVE_READ_CHECK(archive_->io()->seek(offset_ + offset));
  ARCHIVE_READ_CHECK(archive_->io()->read(ptr, size));
  return true;
}

#undef ARCHIVE_READ_CHECK

}  // namespace base

#include "base/archive/archive_file.h"

#include <stdexcept>

#include <fmt/format.h>

#include "base/archive/archive.h"
#include "base/archive/archive_check.h"
#include "base/error.h"

namespace base {

ArchiveExtent* ArchiveDirectory::lookup(const std::string& name) const {
  for (const ArchiveRecord& record : records_) {
    if (record.name == name) return archive_->extent(record.extent);
  }
  return nullptr;
}

bool ArchiveDirectory::contains(const std::string& name) const { return lookup(name) != nullptr; }

bool ArchiveFile::read(void* ptr) {
  ARCHIVE_CHECK(archive_->io()->seek(offset_));
  ARCHIVE_CHECK(archive_->io()->read(ptr, length_));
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
  ARCHIVE_CHECK(archive_->io()->seek(offset_ + offset));
  ARCHIVE_CHECK(archive_->io()->read(ptr, size));
  return true;
}

}  // namespace base

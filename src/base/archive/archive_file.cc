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

const unsigned char* ArchiveFile::map(std::shared_ptr<const ArchiveMapping>* mapping) {
  *mapping = archive_->io()->map();
  if (!*mapping) return nullptr;
  // The archive checked its extents against the file's size when it opened,
  // and the mapping is refused for a file whose size changed since; the
  // check holds here all the same, before a byte is touched.
  const size_t size = (*mapping)->size();
  if (offset_ < 0 || length_ < 0 || static_cast<size_t>(offset_) > size ||
      static_cast<size_t>(length_) > size - static_cast<size_t>(offset_)) {
    mapping->reset();
    BASE_THROW_RUNTIME_ERROR(fmt::format("bad archive: file at {} of {} bytes outside the mapped {} bytes",
                                         offset_, length_, size));
  }
  return (*mapping)->data() + offset_;
}

}  // namespace base

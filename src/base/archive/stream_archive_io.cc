#include "base/archive/stream_archive_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/file_path.h"
#include "base/logging.h"
#include "base/platform_directory.h"

namespace base {
namespace {

// Where the archive `file_name` is looked for: the program's directory, then
// platform directory 4. An absolute name is the file itself (joined to a
// directory it would name nothing).
std::string archive_path(const std::string& file_name) {
  if (FilePath::is_absolute(file_name)) {
    if (!FilePath::exists(file_name)) LOG(WARNING) << "Could not find archive";
    return file_name;
  }
  std::string path = FilePath::join(platform_directory(kProgramDirectory), file_name);
  if (FilePath::exists(path)) return path;
  path = FilePath::join(platform_directory(kDataDirectory), file_name);
  if (!FilePath::exists(path)) LOG(WARNING) << "Could not find archive";
  return path;
}

}  // namespace

StreamArchiveIO::StreamArchiveIO(const std::string& file_name) : path_(archive_path(file_name)) {
  errno = 0;
  stream_.open(path_, std::ios::in | std::ios::binary);
  if (!stream_) {
    // The stream keeps no error of its own; errno is the failed open's.
    PLOG(WARNING) << "Could not open archive file at " << path_;
    stream_.close();
    return;
  }
  stream_.seekg(0, std::ios::end);
  std::streamoff end = stream_.tellg();
  stream_.seekg(0, std::ios::beg);
  if (!stream_ || end < 0) {
    // A directory or another thing that opens but cannot be measured.
    LOG(WARNING) << "Could not open archive file at " << path_;
    stream_.close();
    return;
  }
  size_ = static_cast<int64_t>(end);
}

StreamArchiveIO::~StreamArchiveIO() = default;

ArchiveMapping::~ArchiveMapping() {
  if (address_ != nullptr) ::munmap(address_, size_);
}

void ArchiveMapping::release(const unsigned char* data, size_t size) const {
  if (size == 0 || data < this->data() || data + size > this->data() + size_) return;
  // Whole pages only; the file's bytes stay as they are (the mapping is
  // private and never written), so pages shared with a neighbouring file
  // are read again if it is still in use.
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(data + size);
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

std::shared_ptr<const ArchiveMapping> StreamArchiveIO::map() {
  if (map_tried_) return mapping_;
  map_tried_ = true;
  if (!stream_.is_open() || size_ <= 0) return nullptr;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    PLOG(WARNING) << "Could not map archive file at " << path_;
    return nullptr;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != size_) {
    LOG(WARNING) << "Archive file at " << path_ << " changed since it was opened; it is read, not mapped";
    ::close(fd);
    return nullptr;
  }
  void* address = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE, fd, 0);
  if (address == MAP_FAILED) {
    PLOG(WARNING) << "Could not map archive file at " << path_;
    ::close(fd);
    return nullptr;
  }
  ::close(fd);
  mapping_ = std::make_shared<ArchiveMapping>(address, static_cast<size_t>(size_));
  return mapping_;
}

bool StreamArchiveIO::good() { return stream_.is_open() && !stream_.fail() && !stream_.bad(); }

bool StreamArchiveIO::read(void* ptr, int32_t size) {
  if (size < 0 || !stream_.is_open()) return false;
  stream_.read(static_cast<char*>(ptr), size);
  return good() && stream_.gcount() == size;
}

bool StreamArchiveIO::seek(int32_t offset) {
  if (offset < 0 || !stream_.is_open()) return false;
  stream_.clear();
  stream_.seekg(offset, std::ios::beg);
  return good();
}

}  // namespace base

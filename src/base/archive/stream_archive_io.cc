#include "base/archive/stream_archive_io.h"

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

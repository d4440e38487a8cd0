// StreamArchiveIO: an ArchiveIO over one file opened for reading.

#ifndef BASE_ARCHIVE_STREAM_ARCHIVE_IO_H_
#define BASE_ARCHIVE_STREAM_ARCHIVE_IO_H_

#include <cstdint>
#include <fstream>
#include <string>

#include "base/archive/archive_io.h"

namespace base {

class StreamArchiveIO : public ArchiveIO {
 public:
  // Opens `file_name` in the program's directory (platform directory 1), or
  // in platform directory 4 when nothing of that name is in the first; an
  // absolute name is opened as it stands.
  // Writes a WARNING record when the file is in neither and another when it
  // cannot be opened; good() is then false.
  explicit StreamArchiveIO(const std::string& file_name);
  ~StreamArchiveIO() override;

  bool good() override;
  [[nodiscard]] bool read(void* ptr, int32_t size) override;
  [[nodiscard]] bool seek(int32_t offset) override;
  int64_t size() override { return size_; }

  using ArchiveIO::read;

  // The path the archive was looked for at last.
  const std::string& path() const { return path_; }

 private:
  std::ifstream stream_;
  std::string path_;
  int64_t size_ = -1;
};

}  // namespace base

#endif  // BASE_ARCHIVE_STREAM_ARCHIVE_IO_H_

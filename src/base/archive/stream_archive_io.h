// StreamArchiveIO: an ArchiveIO over one file opened for reading.

#ifndef BASE_ARCHIVE_STREAM_ARCHIVE_IO_H_
#define BASE_ARCHIVE_STREAM_ARCHIVE_IO_H_

#include <cstdint>
#include <fstream>
#include <memory>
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
  // Maps the file the stream opened, when it is a regular file whose size is
  // still the one the archive's extents were checked against; otherwise (or
  // when mapping fails) a WARNING record and null, now and at every later
  // call, so the archive is read through the stream. The file must not
  // shrink while it is mapped: the programs' archives are read-only data.
  std::shared_ptr<const ArchiveMapping> map() override;

  using ArchiveIO::read;

  // The path the archive was looked for at last.
  const std::string& path() const { return path_; }

 private:
  std::ifstream stream_;
  std::string path_;
  int64_t size_ = -1;
  bool map_tried_ = false;
  std::shared_ptr<const ArchiveMapping> mapping_;
};

}  // namespace base

#endif  // BASE_ARCHIVE_STREAM_ARCHIVE_IO_H_

// The extents of an archive: one entry of its extent table each. An
// ArchiveDirectory holds the directory's records, an ArchiveFile serves the
// file's bytes. Extents belong to their Archive and live as long as it.

#ifndef BASE_ARCHIVE_ARCHIVE_FILE_H_
#define BASE_ARCHIVE_ARCHIVE_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/archive/archive_io.h"

namespace base {

class Archive;

class ArchiveExtent {
 public:
  ArchiveExtent(Archive* archive, int32_t index, int32_t offset, int32_t length)
      : archive_(archive), index_(index), offset_(offset), length_(length) {}
  ArchiveExtent(const ArchiveExtent&) = delete;
  ArchiveExtent& operator=(const ArchiveExtent&) = delete;
  virtual ~ArchiveExtent() = default;

  virtual bool is_directory() const { return false; }
  virtual bool is_file() const { return false; }

  int32_t index() const { return index_; }
  int32_t offset() const { return offset_; }
  int32_t length() const { return length_; }

 protected:
  Archive* archive_;  // not owned
  int32_t index_;     // the table entry's idx field, kept as read
  int32_t offset_;
  int32_t length_;
};

// One record of a directory: the number of the extent it names and the
// name, the record's bytes up to the first NUL.
struct ArchiveRecord {
  int32_t extent;
  std::string name;
};

class ArchiveDirectory : public ArchiveExtent {
 public:
  using ArchiveExtent::ArchiveExtent;

  bool is_directory() const override { return true; }

  // The extent of the first record named exactly `name` ("." and ".." are
  // names like any other here), null when no record has that name.
  ArchiveExtent* lookup(const std::string& name) const;
  // True when some record is named exactly `name`.
  bool contains(const std::string& name) const;

  const std::vector<ArchiveRecord>& records() const { return records_; }

 private:
  friend class Archive;
  std::vector<ArchiveRecord> records_;
};

class ArchiveFile : public ArchiveExtent {
 public:
  using ArchiveExtent::ArchiveExtent;

  bool is_file() const override { return true; }

  // Reads the whole file, length() bytes, into `ptr`, which must hold them.
  // Returns true; a failed seek or read writes an ERROR record and throws
  // std::runtime_error "<expression> failed".
  [[nodiscard]] virtual bool read(void* ptr);
  // Reads `size` bytes starting `offset` bytes into the file. A range that
  // does not lie inside the file throws std::runtime_error before anything
  // is read; otherwise as read.
  [[nodiscard]] virtual bool read_at(void* ptr, uint32_t offset, uint32_t size);
  // The file's length() bytes inside the archive's read-only mapping
  // (ArchiveIO::map), without a copy; `*mapping` gets the mapping, which
  // must be held while the bytes are used. Null, with `*mapping` null, when
  // the archive cannot be mapped: read() then serves. A file that does not
  // lie inside the mapping throws std::runtime_error before anything is
  // read.
  const unsigned char* map(std::shared_ptr<const ArchiveMapping>* mapping);
};

}  // namespace base

#endif  // BASE_ARCHIVE_ARCHIVE_FILE_H_

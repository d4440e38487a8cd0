// Archive: one read-only archive file (format in archive_format.h). The
// constructor reads and checks the extent table and every directory; after
// that only file reads touch the file, which stays open until the archive
// is destroyed.
//
// An Archive is not safe for concurrent use: every file read is a seek and
// a read on one shared stream. The asset manager serialises its reads.

#ifndef BASE_ARCHIVE_ARCHIVE_H_
#define BASE_ARCHIVE_ARCHIVE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/archive/archive_file.h"
#include "base/archive/archive_io.h"
#include "base/archive/archive_path.h"

namespace base {

class Archive {
 public:
  // Opens `file_name`, looked for in the program's directory and then in
  // platform directory 4 (StreamArchiveIO). A file that cannot be opened
  // gives an archive whose good() is false. A damaged file writes an ERROR
  // record and throws std::runtime_error: "<expression> failed" for a failed
  // read or seek, "bad archive" for a name without its terminating NUL, and
  // "bad archive: <reason>" for a table or directory that does not hold
  // together (entries outside the file, unknown types, record numbers
  // outside the table, empty names, directories that list an ancestor or
  // are listed twice, full names longer than kMaxFullNameLength, file
  // names that add up to more than kMaxTotalFileNameLength bytes).
  explicit Archive(const std::string& file_name);
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  // Destroys the extents in order, then closes the file.
  virtual ~Archive();

  // True when the file is open and its stream has no error.
  bool good() const;
  ArchiveIO* io() const { return io_.get(); }

  using FileCallback = std::function<void(Archive*, ArchiveFile*, const ArchivePath&)>;
  // Calls `callback` for every file with its full name ("l10n/en.json", no
  // leading '/'), depth first in the order the directories list their
  // records; "." and ".." are skipped. Nothing happens for an archive that
  // is not good.
  void for_each_file(FileCallback callback);

  // The extent named by an absolute path ("/" is the root; "/a/" is the
  // entry "a" of the root), null when there is none. A relative path writes
  // the ERROR record "relative paths are not supported" and gives null.
  ArchiveExtent* lookup(const ArchivePath& path) const;

  // The extent with table number `index`, null outside the table.
  ArchiveExtent* extent(int32_t index) const;
  // The number of entries in the extent table.
  size_t extent_count() const { return extents_.size(); }
  ArchiveDirectory* root() const { return root_; }

 private:
  void read_extent_table();
  void read_directories();

  std::unique_ptr<ArchiveIO> io_;
  std::vector<std::unique_ptr<ArchiveExtent>> extents_;
  ArchiveDirectory* root_ = nullptr;  // extents_[0], not owned
};

}  // namespace base

#endif  // BASE_ARCHIVE_ARCHIVE_H_

/*
 * Opens an archive file and builds its extents in three passes that must run in order:
 * read_extent_table turns each 16-byte table entry into an ArchiveDirectory or ArchiveFile,
 * read_directories fills every directory's records, and check_archive_tree walks the resulting
 * tree from extent 0. Records name extents by table number, so the table must exist before any
 * directory is read, and the walk casts record targets to directories, so records must be checked
 * first. After opening, for_each_file and lookup work only on the records in memory; the stream is
 * used again only by file reads.
 */
#include "base/archive/archive.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "base/archive/archive_check.h"
#include "base/archive/archive_format.h"
#include "base/archive/stream_archive_io.h"
#include "base/error.h"
#include "base/logging.h"

namespace base {
namespace {

// Formats the reason behind the prefix "bad archive: " and throws. Being noreturn, the cases of
// check_archive_tree's switch that call it never fall through into the next case.
template <typename... Args>
[[noreturn]] void bad_archive(fmt::format_string<Args...> format, Args&&... args) {
  BASE_THROW_RUNTIME_ERROR("bad archive: " + fmt::format(format, std::forward<Args>(args)...));
}

bool is_dot_name(const std::string& name) { return name == "." || name == ".."; }

// True when [offset, offset + length) is a range of non-negative numbers
// inside a source of `size` bytes.
bool inside(int64_t offset, int64_t length, int64_t size) {
  // offset <= size is tested before size - offset, so that difference is never negative. Example:
  // 2 bytes at offset 60 of a 61-byte file fail, since 2 > 61 - 60.
  return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}

}  // namespace

// A file that cannot be opened leaves io_ and root_ null and throws nothing. good() is then false,
// and lookup and for_each_file return without doing anything.
Archive::Archive(const std::string& file_name) : io_(std::make_unique<StreamArchiveIO>(file_name)) {
  if (!io_->good()) {
    io_.reset();
    return;
  }
  // root_ is set only after read_extent_table has refused a non-directory extent 0, so the cast
  // below holds.
  read_extent_table();
  read_directories();
  root_ = static_cast<ArchiveDirectory*>(extents_[0].get());
  internal::check_archive_tree(*this, kMaxTotalFileNameLength);
}

// root_ is cleared and the extents destroyed before the stream is closed. Each extent holds a raw
// pointer back to this archive.
Archive::~Archive() {
  root_ = nullptr;
  extents_.clear();
  io_.reset();
}

bool Archive::good() const { return io_ != nullptr && io_->good(); }

// Record numbers are checked at open, so walks over a good archive never get null here.
ArchiveExtent* Archive::extent(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= extents_.size()) return nullptr;
  return extents_[static_cast<size_t>(index)].get();
}

void Archive::read_extent_table() {
  int32_t table_offset = 0;
  int32_t table_length = 0;
  // The header's first 4 bytes are skipped. A file shorter than 12 bytes fails one of these reads
  // and throws "<expression> failed".
  ARCHIVE_CHECK(io_->seek(kExtentTablePointerOffset));
  ARCHIVE_CHECK(io_->read(&table_offset));
  ARCHIVE_CHECK(io_->read(&table_length));
  ARCHIVE_CHECK(io_->good());

  // Every count is checked against the file before anything is allocated.
  const int64_t file_size = io_->size();
  if (!inside(table_offset, table_length, file_size)) {
    bad_archive("the extent table ({} bytes at {}) lies outside the file of {} bytes", table_length,
                table_offset, file_size);
  }
  // Any remainder is dropped: a table_length of 20 gives 1 entry, and one of 15 gives 0 and is
  // refused.
  const int32_t count = table_length / kExtentEntrySize;
  if (count == 0) bad_archive("the extent table is empty");

  ARCHIVE_CHECK(io_->seek(table_offset));
  // count entries of 16 bytes lie inside the file, so the reservation is bounded by the file's
  // size.
  extents_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t flags = 0;
    int32_t idx = 0;
    int32_t offset = 0;
    int32_t length = 0;
    ARCHIVE_CHECK(io_->read(&flags));
    ARCHIVE_CHECK(io_->read(&idx));
    ARCHIVE_CHECK(io_->read(&offset));
    ARCHIVE_CHECK(io_->read(&length));
    // This keeps every extent inside the file, which lets read_at rely on offset_ + length_
    // fitting in 32 bits.
    if (!inside(offset, length, file_size)) {
      bad_archive("extent {} ({} bytes at {}) lies outside the file of {} bytes", i, length, offset,
                  file_size);
    }
    // idx is stored as read and is never compared with i.
    switch (flags) {
      case kArchiveExtentDirectory:
        extents_.push_back(std::make_unique<ArchiveDirectory>(this, idx, offset, length));
        break;
      case kArchiveExtentFile:
        extents_.push_back(std::make_unique<ArchiveFile>(this, idx, offset, length));
        break;
      default:
        bad_archive("extent {} has the unknown type {}", i, flags);
    }
  }
  // extents_ holds at least one entry here, because count was at least 1.
  if (!extents_[0]->is_directory()) bad_archive("extent 0, the root, is not a directory");
}

void Archive::read_directories() {
  const int32_t count = static_cast<int32_t>(extents_.size());
  for (int32_t i = 0; i < count; ++i) {
    if (!extents_[static_cast<size_t>(i)]->is_directory()) continue;
    auto* directory = static_cast<ArchiveDirectory*>(extents_[static_cast<size_t>(i)].get());
    // Each directory is read from its own offset, in table order, so directory extents may lie
    // anywhere in the file.
    ARCHIVE_CHECK(io_->seek(directory->offset()));

    const int32_t records = directory->length() / kDirectoryRecordSize;
    directory->records_.reserve(static_cast<size_t>(records));
    for (int32_t r = 0; r < records; ++r) {
      ArchiveRecordBytes record;
      ARCHIVE_CHECK(io_->read(&record));
      // Byte 63, the last name byte, must be 0. This check throws the plain "bad archive" without
      // a reason, and it runs before the extent number is checked.
      if (record.name[kMaxRecordNameLength] != '\0') throw std::runtime_error("bad archive");
      if (record.extent < 0 || record.extent >= count) {
        bad_archive("record {} of extent {} names extent {}, outside the table of {}", r, i, record.extent,
                    count);
      }
      // Bytes after the first NUL are ignored, so a name has 1 to 59 bytes.
      std::string name(record.name, ::strnlen(record.name, sizeof(record.name)));
      if (name.empty()) bad_archive("record {} of extent {} has an empty name", r, i);
      directory->records_.push_back(ArchiveRecord{record.extent, std::move(name)});
    }
  }
}

namespace internal {

// Depth-first walk with an explicit stack, where state marks each directory as unseen, on the
// current path, or done. Reaching a directory that is on the path means a cycle; reaching one that
// is done means a second parent. Directories that no record reaches are never visited.
void check_archive_tree(const Archive& archive, int64_t max_total_file_name_length) {
  enum : uint8_t { kUnseen, kOnPath, kDone };
  std::vector<uint8_t> state(archive.extent_count(), kUnseen);
  struct Frame {
    int32_t extent;
    size_t next;
    size_t name_length;  // of the directory's full name
  };
  std::vector<Frame> stack{{0, 0, 0}};
  state[0] = kOnPath;
  // Fewer than 2^31 / 64 records of at most kMaxFullNameLength bytes each:
  // the sum cannot overflow.
  int64_t total_file_name_length = 0;
  while (!stack.empty()) {
    Frame& top = stack.back();
    // The cast holds because only directory extents are ever pushed.
    const auto& records = static_cast<const ArchiveDirectory*>(archive.extent(top.extent))->records();
    if (top.next == records.size()) {
      state[static_cast<size_t>(top.extent)] = kDone;
      stack.pop_back();
      continue;
    }
    // top is advanced before any push_back; after a push it may dangle and is not used again.
    const ArchiveRecord& record = records[top.next++];
    if (is_dot_name(record.name)) continue;
    // Example: in "l10n" (4 bytes), "en.json" gives 4 + 1 + 7 = 12. At the root the separator is
    // dropped, so "top.txt" gives 7.
    const size_t name_length = top.name_length + (top.name_length > 0 ? 1 : 0) + record.name.size();
    if (name_length > static_cast<size_t>(kMaxFullNameLength)) {
      bad_archive("the full name of the record \"{}\" of extent {} is longer than {} bytes", record.name,
                  top.extent, kMaxFullNameLength);
    }
    // Only files add to the total. Directory names count only through the full names below them.
    if (!archive.extent(record.extent)->is_directory()) {
      total_file_name_length += static_cast<int64_t>(name_length);
      if (total_file_name_length > max_total_file_name_length) {
        bad_archive("the full names of its files add up to more than {} bytes", max_total_file_name_length);
      }
      continue;
    }
    switch (state[static_cast<size_t>(record.extent)]) {
      case kOnPath:
        bad_archive("the record \"{}\" of extent {} leads back to its own directory or one above it",
                    record.name, top.extent);
      case kDone:
        bad_archive("directory extent {} is listed twice", record.extent);
      default:
        state[static_cast<size_t>(record.extent)] = kOnPath;
        stack.push_back(Frame{record.extent, 0, name_length});
    }
  }
}

}  // namespace internal

// The walk that check_archive_tree validated, so it ends and visits each directory once; each
// frame carries its directory's path.
void Archive::for_each_file(FileCallback callback) {
  if (root_ == nullptr) return;
  struct Frame {
    const ArchiveDirectory* directory;
    size_t next;
    ArchivePath path;
  };
  std::vector<Frame> stack;
  // Starting from an empty path is what keeps the reported names free of a leading '/'.
  stack.push_back(Frame{root_, 0, ArchivePath(std::string())});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.directory->records().size()) {
      stack.pop_back();
      continue;
    }
    // The reference points into the directory's records, not the stack, so it stays valid after
    // push_back.
    const ArchiveRecord& record = top.directory->records()[top.next++];
    if (is_dot_name(record.name)) continue;
    ArchiveExtent* entry = extent(record.extent);
    ArchivePath full_name = top.path.join(record.name);
    if (entry->is_directory()) {
      stack.push_back(Frame{static_cast<const ArchiveDirectory*>(entry), 0, std::move(full_name)});
    } else {
      // Every extent is a directory or a file: the table was checked at open.
      callback(this, static_cast<ArchiveFile*>(entry), full_name);
    }
  }
}

ArchiveExtent* Archive::lookup(const ArchivePath& path) const {
  if (!path.is_absolute()) {
    LOG(ERROR) << "relative paths are not supported";
    return nullptr;
  }
  if (root_ == nullptr) return nullptr;

  // The names from the path's end up to "/", split as dirname and basename
  // split it. A path that begins with "//" never reaches "/": null.
  std::vector<std::string> names;
  // Example: "/l10n/en.json" gives names {"en.json", "l10n"}, which are then followed in reverse
  // from the root.
  for (ArchivePath current = path; current.value() != "/";) {
    ArchivePath parent = current.dirname();
    // A dirname that returns its input makes no progress, so the path can never be split down to
    // "/".
    if (parent == current) return nullptr;
    names.push_back(current.basename().value());
    current = std::move(parent);
  }

  ArchiveExtent* found = root_;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (!found->is_directory()) return nullptr;
    // ArchiveDirectory::lookup compares names exactly, so "." and ".." are followed as ordinary
    // records.
    found = static_cast<ArchiveDirectory*>(found)->lookup(*name);
    if (found == nullptr) return nullptr;
  }
  return found;
}

}  // namespace base

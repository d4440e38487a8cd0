// The archive file format. Every integer is a signed 32-bit little-endian
// value; offsets count bytes from the start of the file; every offset and
// length lies in 0 .. 2^31 - 1. Nothing is compressed or checksummed.
//
// Header, the first 12 bytes:
//   0   4  not interpreted by the reader
//   4   4  table_offset: where the extent table begins
//   8   4  table_length: the size of the extent table in bytes
//
// Extent table: table_length / 16 entries of 16 bytes (a remainder is
// ignored), numbered from 0 in file order:
//   0   4  flags: 0 a directory, 1 a file
//   4   4  idx: the extent's own number (kept, not used)
//   8   4  offset of the extent's bytes
//   12  4  length of the extent's bytes
//
// Extent 0 is the root directory. A file extent's bytes are the file's
// contents. A directory extent's bytes are length / 64 records of 64 bytes
// (a remainder is ignored), in the order the directory lists its entries:
//   0   4  the number of the extent the entry names
//   4   60 the name: bytes up to the first NUL; byte 63 of the record is 0,
//          so a name has at most 59 bytes
//
// Names are exact byte strings. A file's full name is the names from the
// root down joined with '/' ("l10n/en.json"). Records named "." and ".."
// are skipped by the walk.

#ifndef BASE_ARCHIVE_ARCHIVE_FORMAT_H_
#define BASE_ARCHIVE_ARCHIVE_FORMAT_H_

#include <bit>
#include <cstdint>

namespace base {

static_assert(std::endian::native == std::endian::little,
              "the archive's integers are read and written in host order");

inline constexpr int32_t kExtentTablePointerOffset = 4;
inline constexpr int32_t kArchiveHeaderSize = 12;
inline constexpr int32_t kExtentEntrySize = 16;
inline constexpr int32_t kDirectoryRecordSize = 64;
inline constexpr int32_t kRecordNameOffset = 4;
inline constexpr int32_t kMaxRecordNameLength = 59;
// The longest full name ("dir/sub/file") the reader accepts and the packer
// writes.
inline constexpr int32_t kMaxFullNameLength = 4096;
// The most bytes the full names of all files of one archive may add up to:
// the reader refuses an archive past it, as the names of a deeply nested
// tree can far outgrow the archive itself.
inline constexpr int64_t kMaxTotalFileNameLength = int64_t{256} << 20;

enum ArchiveExtentType : int32_t {
  kArchiveExtentDirectory = 0,
  kArchiveExtentFile = 1,
};

// One directory record as it lies in the file.
struct ArchiveRecordBytes {
  int32_t extent;
  char name[kDirectoryRecordSize - kRecordNameOffset];
};
static_assert(sizeof(ArchiveRecordBytes) == kDirectoryRecordSize);

}  // namespace base

#endif  // BASE_ARCHIVE_ARCHIVE_FORMAT_H_

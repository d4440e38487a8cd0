// vlixpack: writes directory trees into archives the base library reads
// (format in base/archive/archive_format.h) and lists archives through that
// reader.
//
// The archive a pack writes depends on the tree alone, never on when or
// where it was packed: extent 0 is the root, the extents follow in depth-
// first order, every directory lists its entries sorted bytewise, and the
// header, extent table, directories and file contents follow each other in
// that order without gaps. Bytes 0 to 3 hold "VLIX".

#ifndef TOOLS_VLIXPACK_PACK_H_
#define TOOLS_VLIXPACK_PACK_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlixpack {

// What a pack refuses, with a message that names the offending entry.
class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Packs every file under the source directories into an archive at
// `out_path`. Several sources merge: a folder present in more than one holds
// the entries of all of them; a file present in more than one is an error.
// Refused with PackError: a missing source, an entry that is neither a
// regular file nor a directory (symbolic links included), a name longer than
// 59 bytes or holding a NUL, a full name longer than 4096 bytes, two names that differ only in letter case
// anywhere in the archive (the asset cache folds case), and a tree whose
// archive would not fit in 2^31 - 1 bytes. The archive is written under a
// temporary name beside `out_path` and renamed into place, so a failed pack
// leaves what was there before.
void pack(const std::vector<std::string>& source_dirs, const std::string& out_path);

struct ListedFile {
  std::string name;
  int32_t size;
};

// Every file of an archive with its size, in the reader's walk order.
// Throws std::runtime_error when the archive cannot be opened or is damaged.
std::vector<ListedFile> list(const std::string& archive_path);

}  // namespace vlixpack

#endif  // TOOLS_VLIXPACK_PACK_H_

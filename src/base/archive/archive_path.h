// ArchivePath: the name of an entry inside one archive while the archive is
// walked or searched. The '/'-path rules are those of path_util.h.

#ifndef BASE_ARCHIVE_ARCHIVE_PATH_H_
#define BASE_ARCHIVE_ARCHIVE_PATH_H_

#include <string>

#include "base/path_util.h"

namespace base {

class ArchivePath : public BasicPath<ArchivePath> {
 public:
  using BasicPath::BasicPath;
  explicit ArchivePath(const char* path) : BasicPath(std::string(path)) {}
};

}  // namespace base

#endif  // BASE_ARCHIVE_ARCHIVE_PATH_H_

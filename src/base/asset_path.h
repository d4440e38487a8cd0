// AssetPath: the name of an asset as the system handles it: a workload's
// folder joined with a file name, whose extension picks the image decoder.
// The '/'-path rules are those of path_util.h.

#ifndef BASE_ASSET_PATH_H_
#define BASE_ASSET_PATH_H_

#include <string>
#include <string_view>

#include "base/path_util.h"

namespace base {

class AssetPath : public BasicPath<AssetPath> {
 public:
  using BasicPath::BasicPath;
  explicit AssetPath(const char* path) : BasicPath(std::string(path)) {}

  // True when `text` occurs anywhere in the path (an empty text always does).
  bool contains(std::string_view text) const { return path_.find(text) != std::string::npos; }
  // The basename without its last extension.
  AssetPath stem() const { return AssetPath(path_util::stem(path_)); }
};

}  // namespace base

#endif  // BASE_ASSET_PATH_H_

// AssetCache: a per-owner cache in front of an AssetManager, whose get reads
// the file again at every call. Each asset is read once per cache and then
// shared.
//
// Keys are the lower-cased names (ASCII letters only): the first name that
// reaches the manager, in the letter case then used, decides which asset a
// key holds. So 'Labels.TXT' hits after 'labels.txt' was fetched, and fails
// in a fresh cache over an archive holding only 'labels.txt'.
//
// Thread safety: get (and through it prefetch, find and the image loads)
// holds the cache's mutex for the lookup and, on a miss, for the manager's
// read; the cache's mutex is always taken before the manager's. clear takes
// no lock and is for a cache no other thread uses.

#ifndef BASE_ASSET_CACHE_H_
#define BASE_ASSET_CACHE_H_

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/asset.h"
#include "base/asset_manager.h"
#include "base/image.h"
#include "base/raw_image.h"

namespace base {

class AssetCache {
 public:
  // An empty cache over `manager`, which must outlive it.
  explicit AssetCache(AssetManager& manager);
  AssetCache(const AssetCache&) = delete;
  AssetCache& operator=(const AssetCache&) = delete;
  ~AssetCache();

  // A process-wide cache over AssetManager::instance(), made on first use.
  static AssetCache& instance();

  // The cached asset of the name's lower-cased form; on a miss the manager's
  // get of the name as given, stored when it succeeds. An unregistered name
  // throws the manager's std::runtime_error and leaves the cache unchanged.
  std::shared_ptr<Asset> get(const std::string& name);

  // Gets every registered name (the manager's names(), both forms, sorted)
  // that the ECMAScript expression matches whole, writing the INFO record
  // "prefetching <name>" before each. A malformed expression throws
  // std::regex_error.
  void prefetch(const std::string& pattern);

  // The cached asset decoded by its lower-cased extension (".png", ".jpg",
  // ".jpeg"; see decode_image). The image itself is not cached.
  Image<unsigned char> load_image(const std::string& name, ImageFormat format, int alignment);
  // The cached DNG asset (".dng" in any letter case); `format` is not used.
  RawImage<unsigned short> load_hdr_image(const std::string& name, ImageFormat format, int alignment);

  // The assets of every name prefetch would fetch, in that order, through
  // the cache.
  std::vector<std::shared_ptr<Asset>> find(const std::string& pattern);

  // The manager's has of the name as given (the cache is not consulted).
  bool has(const std::string& name);

  void clear();

 private:
  // The manager's names that `pattern` matches whole.
  std::vector<std::string> matching_names(const std::string& pattern);

  AssetManager& manager_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Asset>> assets_;
};

}  // namespace base

#endif  // BASE_ASSET_CACHE_H_

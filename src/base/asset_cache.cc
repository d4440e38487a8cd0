/*
 * Keeps assets from an AssetManager in a map keyed by lower-cased name, so each key is read
 * through the manager once and then shared. get is the only path that fills the map, under the
 * cache's mutex. prefetch and find first collect the manager's names that a pattern matches whole,
 * then call get for each. The image loads get the asset before decoding it by its extension.
 */
#include "base/asset_cache.h"

#include <regex>

#include "base/asset_path.h"
#include "base/logging.h"
#include "base/string_util.h"

namespace base {

AssetCache::AssetCache(AssetManager& manager) : manager_(manager) {}
AssetCache::~AssetCache() = default;

AssetCache& AssetCache::instance() {
  static AssetCache cache(AssetManager::instance());
  return cache;
}

std::shared_ptr<Asset> AssetCache::get(const std::string& name) {
  std::string key = to_lower(name);
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = assets_.find(key); it != assets_.end()) return it->second;
  // A miss asks the manager with the name as given; if that throws, nothing is stored and the next
  // call asks again.
  std::shared_ptr<Asset> asset = manager_.get(name);
  assets_.emplace(std::move(key), asset);
  return asset;
}

std::vector<std::string> AssetCache::matching_names(const std::string& pattern) {
  // Built before any name is fetched, so a malformed pattern throws with the cache unchanged.
  const std::regex expression(pattern, std::regex::ECMAScript);
  // A copy: the manager's list is rebuilt when another archive is loaded.
  const std::vector<std::string> names = manager_.names();
  std::vector<std::string> matches;
  for (const std::string& name : names) {
    if (std::regex_match(name, expression)) matches.push_back(name);
  }
  return matches;
}

void AssetCache::prefetch(const std::string& pattern) {
  for (const std::string& name : matching_names(pattern)) {
    LOG(INFO) << "prefetching " << name;
    get(name);
  }
}

std::vector<std::shared_ptr<Asset>> AssetCache::find(const std::string& pattern) {
  std::vector<std::shared_ptr<Asset>> assets;
  for (const std::string& name : matching_names(pattern)) assets.push_back(get(name));
  return assets;
}

Image<unsigned char> AssetCache::load_image(const std::string& name, ImageFormat format, int alignment) {
  std::shared_ptr<Asset> asset = get(name);
  return decode_image(*asset, to_lower(AssetPath(name).extension().value()), format, alignment);
}

RawImage<unsigned short> AssetCache::load_hdr_image(const std::string& name, ImageFormat /*format*/,
                                                    int alignment) {
  std::shared_ptr<Asset> asset = get(name);
  return decode_hdr_image(*asset, to_lower(AssetPath(name).extension().value()), alignment);
}

bool AssetCache::has(const std::string& name) { return manager_.has(name); }

void AssetCache::clear() { assets_.clear(); }

}  // namespace base

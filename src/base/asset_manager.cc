/*
 * Keeps one name-to-file registry over every opened archive and builds Asset objects from it, with
 * each operation under one mutex. load_archive fills files_ and archives_ and marks the sorted
 * names_ stale, and names() rebuilds it lazily. get, map and find build assets from files_, and
 * the image loaders fetch with get and decode outside the lock.
 */
#include "base/asset_manager.h"

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "base/asset_path.h"
#include "base/error.h"
#include "base/string_util.h"

namespace base {
AssetManager::AssetManager() = default;
AssetManager::~AssetManager() = default;

AssetManager& AssetManager::instance() {
  static AssetManager manager;
  return manager;
}

void AssetManager::load_archive(const std::string& file_name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A name already loaded returns at once, so the same file is neither reopened nor allowed to
  // take back names that a later archive overrode.
  if (archives_.count(file_name) != 0) return;

  auto archive = std::make_unique<Archive>(file_name);
  if (!archive->good()) BASE_THROW_RUNTIME_ERROR(fmt::format("Unable to open archive \"{}\"", file_name));

  std::vector<std::pair<std::string, ArchiveFile*>> found;
  archive->for_each_file([&found](Archive*, ArchiveFile* file, const ArchivePath& name) {
    found.emplace_back(name.value(), file);
  });
  for (auto& [name, file] : found) {
    // The slash form is built before `name` is moved into the map, so "l10n/en.json" also becomes
    // "/l10n/en.json". Assignment, not insert, lets this archive replace any earlier owner of
    // either name.
    files_[ArchivePath("/").join(name).value()] = file;
    files_[std::move(name)] = file;
  }
  archives_.emplace(file_name, std::move(archive));
  names_stale_ = true;
}

const std::vector<std::string>& AssetManager::names() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Rebuilt only after load_archive or clear set the flag; the returned reference points at
  // names_, which a later rebuild overwrites.
  if (names_stale_) {
    names_.clear();
    names_.reserve(files_.size());
    for (const auto& entry : files_) names_.push_back(entry.first);
    std::sort(names_.begin(), names_.end());
    names_stale_ = false;
  }
  return names_;
}

bool AssetManager::has(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.count(name) != 0;
}

std::shared_ptr<Asset> AssetManager::get(const std::string& name) { return make_asset(name, false); }

std::shared_ptr<Asset> AssetManager::map(const std::string& name) { return make_asset(name, true); }

std::shared_ptr<Asset> AssetManager::make_asset(const std::string& name, bool mapped) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(name);
  if (it == files_.end()) BASE_THROW_RUNTIME_ERROR(fmt::format("Unable to find asset \"{}\"", name));
  return std::make_shared<Asset>(it->second, name, mapped);
}

Image<unsigned char> AssetManager::load_image(const std::string& name, ImageFormat format, int alignment) {
  std::shared_ptr<Asset> asset = get(name);
  // The extension is passed as written, so "q.PNG" gives ".PNG"; load_hdr_image lowercases it
  // instead.
  return decode_image(*asset, AssetPath(name).extension().value(), format, alignment);
}

RawImage<unsigned short> AssetManager::load_hdr_image(const std::string& name, ImageFormat /*format*/,
                                                      int alignment) {
  std::shared_ptr<Asset> asset = get(name);
  return decode_hdr_image(*asset, to_lower(AssetPath(name).extension().value()), alignment);
}

std::vector<std::shared_ptr<Asset>> AssetManager::find(const std::string& pattern) {
  // Compiled before the lock is taken, so a malformed pattern throws std::regex_error with the
  // mutex untouched.
  const std::regex expression(pattern, std::regex::ECMAScript);
  std::vector<std::shared_ptr<Asset>> assets;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [name, file] : files_) {
    if (std::regex_match(name, expression)) assets.push_back(std::make_shared<Asset>(file, name));
  }
  return assets;
}

void AssetManager::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Names go first because files_ points into the archives that the next line destroys.
  files_.clear();
  archives_.clear();
  names_stale_ = true;
}

}  // namespace base

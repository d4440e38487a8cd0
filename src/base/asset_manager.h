// AssetManager: the registry of every file in the loaded archives and the
// one way to get their bytes.
//
// Each file is registered under its full name inside its archive
// ("l10n/en.json") and again with a leading '/' ("/l10n/en.json"); both name
// the same file. Names are exact byte strings: letter case counts and
// nothing is normalised. A name that a later archive holds too is served
// from the later archive.
//
//   AssetManager::instance().load_archive("tarvo.vlix");
//   std::string text = AssetManager::instance().get("l10n/en.json")->to_string();
//
// Thread safety: every operation takes the manager's mutex; get holds it
// while it reads, because all files of an archive share one stream. Loading
// archives is meant for start-up; the reference that names() returns is
// invalidated by the next load_archive or clear. Lock order: an asset
// cache's mutex before this one; this one before the log file's.

#ifndef BASE_ASSET_MANAGER_H_
#define BASE_ASSET_MANAGER_H_

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/archive/archive.h"
#include "base/asset.h"
#include "base/image.h"
#include "base/raw_image.h"

namespace base {

class AssetManager {
 public:
  AssetManager();
  AssetManager(const AssetManager&) = delete;
  AssetManager& operator=(const AssetManager&) = delete;
  ~AssetManager();

  // The process-wide manager, made on first use and destroyed at exit.
  static AssetManager& instance();

  // Opens and registers an archive (a name relative to the program's
  // directory, or an absolute path); a name loaded before does nothing. A
  // file that cannot be opened writes an ERROR record and throws
  // std::runtime_error "Unable to open archive \"<name>\""; a damaged one
  // throws the reader's error. After a failure nothing of the archive is
  // registered.
  void load_archive(const std::string& file_name);

  // Every registered name, in both forms, sorted by bytes.
  const std::vector<std::string>& names();

  bool has(const std::string& name);

  // A new Asset with the bytes of the named file, read at every call. An
  // unregistered name writes an ERROR record and throws std::runtime_error
  // "Unable to find asset \"<name>\"".
  std::shared_ptr<Asset> get(const std::string& name);
  // The named file's bytes without a copy where its archive file can be
  // mapped (read-only, once per archive; the asset holds the mapping, so it
  // outlives clear()); otherwise read as get reads them. Errors as get's.
  std::shared_ptr<Asset> map(const std::string& name);

  // The named asset decoded by its extension exactly as written (".png",
  // ".jpg", ".jpeg"; see decode_image). Decoding runs outside the mutex.
  Image<unsigned char> load_image(const std::string& name, ImageFormat format, int alignment);
  // The named DNG asset (extension ".dng" in any letter case); `format` is
  // not used.
  RawImage<unsigned short> load_hdr_image(const std::string& name, ImageFormat format, int alignment);

  // A new Asset for every registered name that the ECMAScript expression
  // matches whole, in the registry's own order. A name matched in both forms
  // gives two assets. A malformed expression throws std::regex_error.
  std::vector<std::shared_ptr<Asset>> find(const std::string& pattern);

  // Forgets every name, then closes every archive.
  void clear();

 private:
  // get and map: the named file read, or mapped where `mapped` and its
  // archive allows.
  std::shared_ptr<Asset> make_asset(const std::string& name, bool mapped);

  std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<Archive>> archives_;
  std::unordered_map<std::string, ArchiveFile*> files_;  // owned by the archives
  std::vector<std::string> names_;
  bool names_stale_ = true;  // files_ changed since names_ was built
};

}  // namespace base

#endif  // BASE_ASSET_MANAGER_H_

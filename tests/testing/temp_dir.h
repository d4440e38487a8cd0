// Helpers for tests that need files: a private temporary directory,
// archives packed into it by vlixpack, and a file's content.
//
//   test_support::TempDir dir;
//   std::string archive = test_support::make_archive(dir, "a.vlix",
//                                                    {{"l10n/en.json", "{}"}});
//   base::AssetManager manager;  // or AssetManager::instance()
//   manager.load_archive(archive);  // an absolute name is used as it stands

#ifndef TESTING_TEMP_DIR_H_
#define TESTING_TEMP_DIR_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_path.h"
#include "base/platform_directory.h"
#include "vlixpack/pack.h"

namespace test_support {

// A directory made by mkdtemp under the temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string templ =
        base::FilePath::join(base::platform_directory(base::kTemporaryDirectory), "orvalis-test.XXXXXX");
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + templ);
    path_ = templ;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  const std::string& path() const { return path_; }
  // The full path of `name` inside the directory.
  std::string file(std::string_view name) const { return base::FilePath::join(path_, name); }

  // Writes `bytes` to `name` (folders on the way are made); returns the full path.
  std::string write(std::string_view name, std::string_view bytes) const {
    std::string full = file(name);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
  }

 private:
  std::string path_;
};

// Points the temporary directory ($TMPDIR) at a fresh TempDir while it
// lives; the old value comes back afterwards.
class ScopedTemporaryDirectory {
 public:
  ScopedTemporaryDirectory() {
    if (const char* old = ::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  ScopedTemporaryDirectory(const ScopedTemporaryDirectory&) = delete;
  ScopedTemporaryDirectory& operator=(const ScopedTemporaryDirectory&) = delete;
  ~ScopedTemporaryDirectory() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::optional<std::string> old_;
};

// The whole content of a file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using FileList = std::vector<std::pair<std::string, std::string>>;

// Packs the files (name inside the archive, contents) into `archive_name`
// inside `dir` with vlixpack; returns the archive's full path.
inline std::string make_archive(const TempDir& dir, const std::string& archive_name, const FileList& files) {
  std::string tree = dir.file(archive_name + ".tree");
  std::filesystem::create_directories(tree);
  for (const auto& [name, bytes] : files) dir.write(archive_name + ".tree/" + name, bytes);
  std::string archive = dir.file(archive_name);
  vlixpack::pack({tree}, archive);
  return archive;
}

}  // namespace test_support

#endif  // TESTING_TEMP_DIR_H_

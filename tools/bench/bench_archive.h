// BenchArchive: files packed by vlixpack into an archive inside a private
// temporary directory, removed with everything in it when the object goes.
//
//   BenchArchive archive;
//   archive.write("workload/model.onnx", bytes);
//   manager.load_archive(archive.pack());

#ifndef TOOLS_BENCH_BENCH_ARCHIVE_H_
#define TOOLS_BENCH_BENCH_ARCHIVE_H_

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/file_path.h"
#include "base/platform_directory.h"
#include "vlixpack/pack.h"

namespace bench {

class BenchArchive {
 public:
  BenchArchive() {
    std::string templ =
        base::FilePath::join(base::platform_directory(base::kTemporaryDirectory), "orvalis-bench.XXXXXX");
    if (::mkdtemp(templ.data()) != nullptr) dir_ = templ;
  }
  BenchArchive(const BenchArchive&) = delete;
  BenchArchive& operator=(const BenchArchive&) = delete;
  ~BenchArchive() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return !dir_.empty(); }

  // A file of `size` bytes of filler.
  void write_filler(const std::string& name, size_t size) {
    std::ofstream out = open(name);
    std::string chunk(std::min<size_t>(size, 1 << 20), 'x');
    for (size_t left = size; left > 0; left -= std::min(left, chunk.size())) {
      out.write(chunk.data(), static_cast<std::streamsize>(std::min(left, chunk.size())));
    }
  }
  // A file holding `bytes`.
  void write(const std::string& name, std::string_view bytes) {
    std::ofstream out = open(name);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Packs every file written so far; returns the archive's path.
  std::string pack() {
    std::string out = base::FilePath::join(dir_, "bench.vlix");
    vlixpack::pack({base::FilePath::join(dir_, "tree")}, out);
    return out;
  }

 private:
  std::ofstream open(const std::string& name) {
    std::string path = base::FilePath::join(base::FilePath::join(dir_, "tree"), name);
    std::filesystem::create_directories(base::FilePath::dirname(path));
    return std::ofstream(path, std::ios::binary);
  }

  std::string dir_;
};

}  // namespace bench

#endif  // TOOLS_BENCH_BENCH_ARCHIVE_H_

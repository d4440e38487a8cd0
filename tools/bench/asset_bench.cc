// The asset manager and cache over an archive packed by vlixpack: opening an
// archive of many files, reading a large and a small asset, a cache hit.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/core.h>

#include "base/asset_cache.h"
#include "base/asset_manager.h"
#include "base/file_path.h"
#include "base/platform_directory.h"
#include "bench.h"
#include "vlixpack/pack.h"

namespace {

using base::FilePath;

// A packed archive in a private temporary directory, removed afterwards.
class BenchArchive {
 public:
  BenchArchive() {
    std::string templ =
        FilePath::join(base::platform_directory(base::kTemporaryDirectory), "orvalis-bench.XXXXXX");
    if (::mkdtemp(templ.data()) != nullptr) dir_ = templ;
  }
  ~BenchArchive() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return !dir_.empty(); }

  void write(const std::string& name, size_t size) {
    std::string path = FilePath::join(FilePath::join(dir_, "tree"), name);
    std::filesystem::create_directories(FilePath::dirname(path));
    std::ofstream out(path, std::ios::binary);
    std::string chunk(std::min<size_t>(size, 1 << 20), 'x');
    for (size_t left = size; left > 0; left -= std::min(left, chunk.size())) {
      out.write(chunk.data(), static_cast<std::streamsize>(std::min(left, chunk.size())));
    }
  }
  std::string pack() {
    std::string out = FilePath::join(dir_, "bench.vlix");
    vlixpack::pack({FilePath::join(dir_, "tree")}, out);
    return out;
  }

 private:
  std::string dir_;
};

}  // namespace

ORVALIS_BENCH(asset_archive_open) {
  BenchArchive archive;
  if (!archive.ok()) return;
  const int kFiles = 4000;
  for (int i = 0; i < kFiles; ++i) archive.write(fmt::format("d{:02}/f{:05}.json", i % 50, i), 64);
  std::string path = archive.pack();
  double seconds = bench::best_seconds(5, [&] {
    base::AssetManager manager;
    manager.load_archive(path);
    bench::keep(manager.names().size());
  });
  fmt::print("load_archive + names of {} files: {:.2f} ms\n", kFiles, seconds * 1e3);
}

ORVALIS_BENCH(asset_get) {
  BenchArchive archive;
  if (!archive.ok()) return;
  const size_t kLarge = size_t{64} << 20;
  archive.write("workload/model.onnx", kLarge);
  archive.write("workload/labels.txt", 4096);
  std::string path = archive.pack();
  base::AssetManager manager;
  manager.load_archive(path);

  double large = bench::best_seconds(5, [&] { bench::keep(manager.get("workload/model.onnx")->size()); });
  fmt::print("get of a 64 MiB asset: {:.2f} ms, {:.2f} GB/s\n", large * 1e3, kLarge / large / 1e9);

  const int kRepeats = 10000;
  double small = bench::best_seconds(5, [&] {
    for (int i = 0; i < kRepeats; ++i) bench::keep(manager.get("workload/labels.txt")->size());
  });
  fmt::print("get of a 4 KiB asset: {:.2f} us\n", small / kRepeats * 1e6);

  base::AssetCache cache(manager);
  cache.get("workload/labels.txt");
  double hit = bench::best_seconds(5, [&] {
    for (int i = 0; i < kRepeats; ++i) bench::keep(cache.get("Workload/Labels.txt")->size());
  });
  fmt::print("asset cache hit: {:.0f} ns\n", hit / kRepeats * 1e9);
}

// The asset manager and cache over an archive packed by vlixpack: opening an
// archive of many files, reading a large and a small asset, a cache hit.

#include <string>

#include <fmt/core.h>

#include "base/asset_cache.h"
#include "base/asset_manager.h"
#include "bench.h"
#include "bench_archive.h"

using bench::BenchArchive;

ORVALIS_BENCH(asset_archive_open) {
  BenchArchive archive;
  if (!archive.ok()) return;
  const int kFiles = 4000;
  // Files are spread over 50 folders, 80 in each, 64 bytes apiece; for example, i = 123 gives
  // "d23/f00123.json".
  for (int i = 0; i < kFiles; ++i) archive.write_filler(fmt::format("d{:02}/f{:05}.json", i % 50, i), 64);
  std::string path = archive.pack();
  // A new manager is made in each repetition, so each timing covers a whole archive open plus the
  // name listing.
  double seconds = bench::best_seconds(5, [&] {
    base::AssetManager manager;
    manager.load_archive(path);
    bench::keep(manager.names().size());
  });
  fmt::print("load_archive + names of {} files: {:.2f} ms (best of 5)\n", kFiles, seconds * 1e3);
}

ORVALIS_BENCH(asset_get) {
  BenchArchive archive;
  if (!archive.ok()) return;
  // 64 << 20 is 67,108,864 bytes, the 64 MiB the printed figure names.
  const size_t kLarge = size_t{64} << 20;
  archive.write_filler("workload/model.onnx", kLarge);
  archive.write_filler("workload/labels.txt", 4096);
  std::string path = archive.pack();
  base::AssetManager manager;
  manager.load_archive(path);

  double large = bench::best_seconds(5, [&] { bench::keep(manager.get("workload/model.onnx")->size()); });
  // Throughput is bytes over the best time: 0.02 s for 64 MiB prints 3.36 GB/s.
  fmt::print("get of a 64 MiB asset: {:.2f} ms, {:.2f} GB/s (best of 5)\n", large * 1e3,
             kLarge / large / 1e9);

  const int kRepeats = 10000;
  double small = bench::best_seconds(5, [&] {
    for (int i = 0; i < kRepeats; ++i) bench::keep(manager.get("workload/labels.txt")->size());
  });
  // The best total over kRepeats gets, divided by kRepeats, gives the mean time of one get.
  fmt::print("get of a 4 KiB asset: {:.2f} us (mean of {} gets, best of 5)\n", small / kRepeats * 1e6,
             kRepeats);

  base::AssetCache cache(manager);
  // One get before timing means the loop below measures hits only; the timed name differs from
  // this one in letter case.
  cache.get("workload/labels.txt");
  double hit = bench::best_seconds(5, [&] {
    for (int i = 0; i < kRepeats; ++i) bench::keep(cache.get("Workload/Labels.txt")->size());
  });
  fmt::print("asset cache hit: {:.0f} ns (mean of {} hits, best of 5)\n", hit / kRepeats * 1e9, kRepeats);
}

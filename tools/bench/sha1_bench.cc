// SHA-1 throughput: our portable road, our SHA-extension road and OpenSSL's
// SHA-1 over the same 64 MiB buffer. The roads take turns within each
// repetition, so that a change in the machine's load falls on all of them.

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <fmt/core.h>

#include "base/crypto/sha1.h"
#include "base/crypto/sha1_shani.h"
#include "base/gadget/processor/processor_features.h"
#include "bench.h"

namespace {

// Each road is a digest function over the same buffer: OpenSSL first, then the portable road, then
// the SHA-extension road only when the processor reports SHA support. Every repetition times each
// road once and keeps its lowest time. The table gives throughput as buffer bytes over best time,
// where 64 << 20 = 67,108,864 bytes shows as about 67.1 MB per pass, and speed relative to the
// first road.
constexpr size_t kBufferSize = size_t{64} << 20;
constexpr int kRepeats = 15;

struct Road {
  const char* name;
  std::function<void(const std::vector<uint8_t>&)> digest;
  // Starts huge so the first std::min always takes the first measured time.
  double best = 1e300;
};

// Wraps an init/update/final triple into the one signature the OpenSSL road has, passing the
// buffer length as int64_t.
template <typename Init, typename Update, typename Final>
std::function<void(const std::vector<uint8_t>&)> ours(Init init, Update update, Final final) {
  return [=](const std::vector<uint8_t>& data) {
    base::Sha1Context ctx;
    uint8_t digest[base::kSha1DigestLength];
    init(&ctx);
    update(&ctx, data.data(), static_cast<int64_t>(data.size()));
    final(&ctx, digest);
    bench::keep(digest[0]);
  };
}

}  // namespace

ORVALIS_BENCH(sha1) {
  std::vector<uint8_t> data(kBufferSize);
  // The bytes depend only on the index, so every road and repetition hashes identical input.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);

  std::vector<Road> roads;
  roads.push_back({"openssl", [](const std::vector<uint8_t>& d) {
                     unsigned char digest[EVP_MAX_MD_SIZE];
                     unsigned int size = 0;
                     EVP_Digest(d.data(), d.size(), digest, &size, EVP_sha1(), nullptr);
                     bench::keep(digest[0]);
                   }});
  roads.push_back(
      {"portable", ours(base::sha1_portable_init, base::sha1_portable_update, base::sha1_portable_final)});
  bool shani = base::ProcessorFeatures::has_sha();
  if (shani)
    roads.push_back({"shani", ours(base::sha1_shani_init, base::sha1_shani_update, base::sha1_shani_final)});

  for (int r = 0; r < kRepeats; ++r)
    for (Road& road : roads)
      road.best = std::min(road.best, bench::best_seconds(1, [&] { road.digest(data); }));

  // roads[0] is OpenSSL because it is pushed first; e.g. OpenSSL 0.04 s against a road's 0.02 s
  // prints 2.00x.
  const double openssl = roads[0].best;
  fmt::print("buffer 64 MiB, best of {}\n", kRepeats);
  fmt::print("{:<10} {:>10} {:>12}\n", "road", "MB/s", "vs OpenSSL");
  for (const Road& road : roads)
    fmt::print("{:<10} {:>10.0f} {:>11.2f}x\n", road.name, static_cast<double>(kBufferSize) / 1e6 / road.best,
               openssl / road.best);
  if (!shani) fmt::print("{:<10} {:>10} {:>12}\n", "shani", "-", "(no SHA extensions)");
}

#include "base/random.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <vector>

#include "base/logging.h"
#include "base/posix_util.h"
#include "base/string_util.h"

namespace base {
namespace {

// getrandom(2), retried on EINTR and short reads.
bool kernel_random(void* buffer, size_t length) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    ssize_t got = retry_on_eintr([&] { return getrandom(out, length, 0); });
    if (got < 0) return false;
    out += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

internal::SystemRandomSource g_system_random = &kernel_random;

// Seed material for the fallback generator: 256 bits from the standard random
// device when it answers, and in any case the clocks, the process id and an
// address of this process, so that two processes never share a sequence.
std::vector<uint32_t> seed_material() {
  std::vector<uint32_t> words;
  try {
    std::random_device device;
    for (int i = 0; i < 8; ++i) words.push_back(device());
  } catch (const std::exception&) {
    // No device: the sources below must do.
  }
  struct timespec real = {}, mono = {};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_MONOTONIC, &mono);
  for (uint64_t value : {static_cast<uint64_t>(real.tv_sec), static_cast<uint64_t>(real.tv_nsec),
                         static_cast<uint64_t>(mono.tv_sec), static_cast<uint64_t>(mono.tv_nsec),
                         static_cast<uint64_t>(getpid()), reinterpret_cast<uint64_t>(&words)}) {
    words.push_back(static_cast<uint32_t>(value));
    words.push_back(static_cast<uint32_t>(value >> 32));
  }
  return words;
}

// The process-wide generator, seeded once on first use. Drawing is locked so
// that documents may be made on any thread.
struct Generator {
  Generator() {
    std::vector<uint32_t> words = seed_material();
    std::seed_seq seed(words.begin(), words.end());
    engine.seed(seed);
  }
  std::mutex mutex;
  std::mt19937 engine;
};

Generator& generator() {
  static Generator instance;
  return instance;
}

}  // namespace

void random_bytes(void* buffer, unsigned length) {
  BASE_RUNTIME_ASSERT(length % 4 == 0);
  Generator& g = generator();
  std::lock_guard<std::mutex> lock(g.mutex);
  internal::fill_random_words(g.engine, buffer, length);
}

std::string generate_uuid() {
  std::array<unsigned char, 16> bytes;
  if (!g_system_random(bytes.data(), bytes.size())) random_bytes(bytes.data(), bytes.size());
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // the RFC 4122 variant
  return to_hex(bytes.data(), static_cast<int>(bytes.size()));
}

std::string current_time_string() {
  time_t now = time(nullptr);
  struct tm utc = {};
  if (gmtime_r(&now, &utc) == nullptr) return std::string();
  char text[80];
  size_t n = strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S %z", &utc);
  return std::string(text, n);
}

namespace internal {

void set_system_random_source_for_testing(SystemRandomSource source) {
  g_system_random = source ? source : &kernel_random;
}

void fill_random_words(std::mt19937& engine, void* buffer, unsigned length) {
  auto* out = static_cast<unsigned char*>(buffer);
  for (unsigned i = 0; i < length / 4; ++i) {
    uint32_t word = static_cast<uint32_t>(engine());
    out[4 * i + 0] = static_cast<unsigned char>(word);
    out[4 * i + 1] = static_cast<unsigned char>(word >> 8);
    out[4 * i + 2] = static_cast<unsigned char>(word >> 16);
    out[4 * i + 3] = static_cast<unsigned char>(word >> 24);
  }
}

}  // namespace internal
}  // namespace base

#include "base/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "base/file_path.h"
#include "base/random.h"
#include "base/unique_fd.h"

namespace base {
namespace {

// Attempts at a temporary name before giving up on EEXIST.
constexpr int kTemporaryNameAttempts = 8;

// The paths the signal handler removes. A slot's sequence count is odd while
// its owner changes it, and even while it stands still; the path counts only
// while `armed` is set. Everything the handler reads is a lock-free atomic.
struct SignalSlot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> armed{false};
  std::atomic<uint32_t> sequence{0};
  std::atomic<char> path[PATH_MAX];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<char>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);
SignalSlot signal_slots[RemoveOnSignal::kSlots];

extern "C" void remove_on_signal(int signal) {
  for (SignalSlot& slot : signal_slots) {
    const uint32_t before = slot.sequence.load(std::memory_order_acquire);
    if ((before & 1) != 0 || !slot.armed.load(std::memory_order_acquire)) continue;
    char path[PATH_MAX];
    for (size_t i = 0; i < sizeof(path); ++i) {
      path[i] = slot.path[i].load(std::memory_order_relaxed);
      if (path[i] == '\0') break;
    }
    path[PATH_MAX - 1] = '\0';
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.sequence.load(std::memory_order_relaxed) == before) ::unlink(path);
  }
  // End of the signal, as without the handler: once this returns, the
  // signal, now pending, is delivered with its default action.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

void install_signal_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : {SIGINT, SIGTERM}) {
      struct sigaction old = {};
      if (::sigaction(signal, nullptr, &old) != 0) continue;
      if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction action = {};
      action.sa_handler = &remove_on_signal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

// Blocks SIGINT and SIGTERM for the calling thread while it lives, so that
// a temporary file is created and handed to a RemoveOnSignal in one step.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// Closes `fd` and returns the close's errno (0 when it succeeded): a
// deferred write error may surface only here.
int close_checked(UniqueFd fd) {
  // POSIX leaves the descriptor's state unspecified after EINTR; Linux has
  // closed it, so it is not closed again.
  if (::close(fd.release()) != 0 && errno != EINTR) return errno;
  return 0;
}

// The file a name stands for: a symbolic link's target, else the name.
std::string resolve_link(const std::string& path) {
  struct stat link_status;
  if (::lstat(path.c_str(), &link_status) != 0 || !S_ISLNK(link_status.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

// Writes into something that exists and is not a regular file.
int write_in_place(const std::string& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return errno;
  if (int error = write_all(fd.get(), bytes); error != 0) return error;
  return close_checked(std::move(fd));
}

int write_replacing(const std::string& path, std::string_view bytes, const std::optional<mode_t>& mode) {
  const std::string directory = FilePath::dirname(path);
  const std::string prefix =
      FilePath::join(directory.empty() ? "." : directory, "." + FilePath::basename(path) + ".");
  std::string temporary;
  UniqueFd fd;
  // Removed by a signal until it is renamed or removed here.
  std::optional<RemoveOnSignal> guard;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && !fd.valid(); ++attempt) {
    temporary = prefix + generate_uuid().substr(0, 12) + ".tmp";
    SignalBlock blocked;
    // 0666 less the umask, as any new file gets.
    fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd.valid() && errno != EEXIST) return errno;
    if (fd.valid()) guard.emplace(temporary);
  }
  if (!fd.valid()) return EEXIST;

  int error = 0;
  if (mode && ::fchmod(fd.get(), *mode & 07777) != 0) error = errno;
  if (error == 0) error = write_all(fd.get(), bytes);
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (error == 0) {
    error = close_checked(std::move(fd));
  } else {
    fd.reset();
  }
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

}  // namespace

RemoveOnSignal::RemoveOnSignal(const std::string& path) {
  install_signal_handlers();
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    bool free = false;
    if (!signal_slots[i].claimed.compare_exchange_strong(free, true, std::memory_order_acquire)) continue;
    SignalSlot& slot = signal_slots[i];
    slot.sequence.fetch_add(1, std::memory_order_acq_rel);  // odd: changing
    for (size_t c = 0; c < path.size(); ++c) slot.path[c].store(path[c], std::memory_order_relaxed);
    slot.path[path.size()].store('\0', std::memory_order_relaxed);
    slot.armed.store(true, std::memory_order_relaxed);
    slot.sequence.fetch_add(1, std::memory_order_release);  // even: stands
    slot_ = i;
    return;
  }
}

RemoveOnSignal::~RemoveOnSignal() {
  if (slot_ < 0) return;
  SignalSlot& slot = signal_slots[slot_];
  slot.sequence.fetch_add(1, std::memory_order_acq_rel);
  slot.armed.store(false, std::memory_order_relaxed);
  slot.sequence.fetch_add(1, std::memory_order_release);
  slot.claimed.store(false, std::memory_order_release);
}

bool write_output_file(const std::string& path, std::string_view bytes, int* error) {
  const std::string target = resolve_link(path);
  int result = 0;
  struct stat status;
  if (::stat(target.c_str(), &status) == 0) {
    result = S_ISREG(status.st_mode) ? write_replacing(target, bytes, status.st_mode)
                                     : write_in_place(target, bytes);
  } else if (errno == ENOENT) {
    result = write_replacing(target, bytes, std::nullopt);
  } else {
    result = errno;
  }
  if (error != nullptr) *error = result;
  return result == 0;
}

}  // namespace base

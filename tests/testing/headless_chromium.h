// Runs the system's Chromium headless, for tests that check a page in a real
// browser:
//
//   test_support::TempDir dir;
//   test_support::BrowserRun run =
//       test_support::run_chromium(dir, {"--dump-dom", "file://" + dir.file("page.html")});
//   // run.output holds the page's DOM as Chromium serializes it after load
//
// Chromium runs in a process group of its own, with a new empty profile and
// its home, configuration and cache folders inside `dir`, without network
// services, GPU or sandbox (the sandbox needs privileges that test machines
// and containers often lack, and the pages are our own files). A run that
// outlives its time limit is killed with its whole group.

#ifndef TESTING_HEADLESS_CHROMIUM_H_
#define TESTING_HEADLESS_CHROMIUM_H_

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace test_support {

struct BrowserRun {
  bool started = false;
  bool timed_out = false;
  int exit_status = -1;  // the exit code; -1 when killed or not started
  std::string output;    // the standard output
  std::string errors;    // the end of the error stream, for failure messages
};

// The Chromium program: Debian's /usr/bin/chromium, else the first
// "chromium" on PATH; empty when there is none.
inline std::string chromium_program() {
  if (::access("/usr/bin/chromium", X_OK) == 0) return "/usr/bin/chromium";
  const char* path = ::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/chromium";
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

// Runs Chromium headless with `args` after the fixed flags and waits for it,
// at most `timeout_seconds`.
inline BrowserRun run_chromium(const TempDir& dir, const std::vector<std::string>& args,
                               int timeout_seconds = 120) {
  BrowserRun run;
  const std::string program = chromium_program();
  if (program.empty()) {
    run.errors = "no chromium program (scripts/setup.sh installs Debian's chromium)";
    return run;
  }
  const std::string profile = dir.file("chromium-profile");
  const std::string error_file = dir.file("chromium-errors.txt");
  std::vector<std::string> argv_text = {program,
                                        "--headless",
                                        "--no-sandbox",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--user-data-dir=" + profile};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The caller's environment, with home, configuration and cache in `dir`.
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry; ++entry) {
    const std::string item = *entry;
    if (item.rfind("HOME=", 0) == 0 || item.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
        item.rfind("XDG_CACHE_HOME=", 0) == 0)
      continue;
    env_text.push_back(item);
  }
  env_text.push_back("HOME=" + dir.path());
  env_text.push_back("XDG_CONFIG_HOME=" + dir.file("config"));
  env_text.push_back("XDG_CACHE_HOME=" + dir.file("cache"));
  std::vector<char*> envp;
  for (std::string& item : env_text) envp.push_back(item.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.errors = "pipe2 failed";
    return run;
  }
  base::UniqueFd read_end(pipe_fds[0]);
  base::UniqueFd write_end(pipe_fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  write_end.reset();
  if (spawned != 0) {
    run.errors = "posix_spawn of " + program + " failed";
    return run;
  }
  run.started = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    pollfd entry = {read_end.get(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t count = ::read(read_end.get(), buffer, sizeof(buffer));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    run.output.append(buffer, static_cast<size_t>(count));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);

  std::ifstream errors(error_file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
  run.errors = text.size() > 4000 ? text.substr(text.size() - 4000) : text;
  return run;
}

}  // namespace test_support

#endif  // TESTING_HEADLESS_CHROMIUM_H_

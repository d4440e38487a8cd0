// Runs one of the tree's programs (from bin/) as a child process, its
// standard input read from a given text and its two output streams caught
// in files.
//
//   test_support::ChildProgram program("tarvo_x86_64", {"--workload-list"});
//   test_support::ProgramResult result = program.wait();
//   EXPECT_EQ(result.exit_code, 0);
//   EXPECT_THAT(result.out, HasSubstr("1111: Image Classification (SP)"));
//
// The child is killed (SIGKILL) when it runs past its time limit or when the
// object goes while it still runs.

#ifndef TESTING_PROGRAM_RUN_H_
#define TESTING_PROGRAM_RUN_H_

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/file_path.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace test_support {

struct ProgramResult {
  // The exit status as the shell sees it (-1 is 255), or 128 + the signal.
  int exit_code = -1;
  std::string out;
  std::string err;
};

class ChildProgram {
 public:
  // Starts bin/`program` (or `program` itself, an absolute path) with `arguments` in `directory` (the test's
  // working directory when empty), `input` as its standard input.
  ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& input = "", const std::string& directory = "") {
    const std::string path =
        program.front() == '/' ? program : base::FilePath::join(ORVALIS_BIN_DIR, program);
    const std::string in_path = files_.write("stdin", input);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, files_.file("stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, files_.file("stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    const int spawned = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + path);
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  ~ChildProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);  // our own child, not yet reaped
      reap();
    }
  }

  // Sends `signal` to the child while it runs.
  void signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // What the child has written to its standard output so far.
  std::string out_so_far() const { return read_file(files_.file("stdout")); }

  // Waits for the child's end; after `seconds` it is killed.
  ProgramResult wait(double seconds = 240) {
    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = 0;
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        reap();
        throw std::runtime_error("the program ran past its time limit");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.out = read_file(files_.file("stdout"));
    result.err = read_file(files_.file("stderr"));
    return result;
  }

 private:
  void reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
  }

  TempDir files_;
  pid_t pid_ = 0;
};

// Runs bin/`program` to its end.
inline ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& input = "") {
  return ChildProgram(program, arguments, input).wait();
}

}  // namespace test_support

#endif  // TESTING_PROGRAM_RUN_H_

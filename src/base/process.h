// base::Process: the program and the arguments of one child process, as the
// starter (libuv's uv_spawn) takes them: an argument vector whose first
// entry is the program, then the arguments in the order they were added.
// Each argument reaches the child as one entry, whatever it holds; no shell
// and no quoting are involved.
//
//   base::Process backend("/opt/orvalis/tarvo_x86_64");
//   backend.add_argument("--backend");
//   backend.add_argument("--ai-device", "0");   // two entries
//   std::vector<std::string> argv = backend.argument_vector();

#ifndef BASE_PROCESS_H_
#define BASE_PROCESS_H_

#include <string>
#include <utility>
#include <vector>

namespace base {

struct Process {
  explicit Process(std::string program) : program(std::move(program)) {}

  void add_argument(std::string argument) { arguments.push_back(std::move(argument)); }
  // The option, then its value, as two arguments.
  void add_argument(std::string option, std::string value) {
    arguments.push_back(std::move(option));
    arguments.push_back(std::move(value));
  }

  // The program, then every argument.
  std::vector<std::string> argument_vector() const {
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }

  // The path of the program to start.
  std::string program;
  // The arguments, without the program.
  std::vector<std::string> arguments;
};

}  // namespace base

#endif  // BASE_PROCESS_H_

// vlixpack: packs directory trees into archives and lists archives.
//
//   vlixpack pack SOURCE_DIR... OUT.vlix   every file under the sources
//   vlixpack list ARCHIVE                  every file with its size
//
// Exit code 0 on success, 1 when packing or listing fails, 2 on a usage
// error; every failure is explained on the standard error stream.

#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "vlixpack/pack.h"

namespace {

constexpr const char* kUsage =
    "usage: vlixpack pack SOURCE_DIR... OUT.vlix\n"
    "       vlixpack list ARCHIVE\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 3 && args[0] == "pack") {
      std::vector<std::string> sources(args.begin() + 1, args.end() - 1);
      vlixpack::pack(sources, args.back());
      return 0;
    }
    if (args.size() == 2 && args[0] == "list") {
      for (const vlixpack::ListedFile& file : vlixpack::list(args[1])) {
        fmt::print("{}\t{}\n", file.name, file.size);
      }
      return 0;
    }
  } catch (const std::exception& e) {
    fmt::print(stderr, "vlixpack: {}\n", e.what());
    return 1;
  }
  fmt::print(stderr, "{}", kUsage);
  return 2;
}

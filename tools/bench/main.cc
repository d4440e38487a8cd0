// orvalis_bench [CASE...]: runs the named benchmark cases, or all of them;
// exit code 1 when a case found its figures out of bounds.

#include <cstdio>
#include <string>

#include <fmt/core.h>

#include "bench.h"

namespace bench {

std::vector<Case>& cases() {
  static std::vector<Case> all;
  return all;
}

namespace {
bool g_failed = false;
}  // namespace

void fail() { g_failed = true; }
bool any_failed() { return g_failed; }

}  // namespace bench

int main(int argc, char** argv) {
  if (argc > 1 && (std::string(argv[1]) == "--list" || std::string(argv[1]) == "-l")) {
    for (const auto& c : bench::cases()) fmt::print("{}\n", c.name);
    return 0;
  }
  int run = 0;
  for (const auto& c : bench::cases()) {
    bool wanted = argc == 1;
    for (int i = 1; i < argc && !wanted; ++i) wanted = c.name == argv[i];
    if (!wanted) continue;
    fmt::print("== {}\n", c.name);
    std::fflush(stdout);
    c.run();
    ++run;
  }
  if (run == 0 && argc > 1) {
    fmt::print(stderr, "orvalis_bench: no such case; --list shows them\n");
    return 1;
  }
  return bench::any_failed() ? 1 : 0;
}

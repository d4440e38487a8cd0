// orvalis_bench [CASE...] [ARGUMENT...]: runs the named benchmark cases, or
// all of them when none is named; the other words are the cases' arguments
// (orvalis_bench workload_overhead 1211-1213). Exit code 1 when a case found
// its figures out of bounds or its arguments wrong.

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench.h"

namespace bench {

std::vector<Case>& cases() {
  static std::vector<Case> all;
  return all;
}

namespace {
bool g_failed = false;
std::vector<std::string> g_arguments;
}  // namespace

const std::vector<std::string>& arguments() { return g_arguments; }
void fail() { g_failed = true; }
bool any_failed() { return g_failed; }

}  // namespace bench

int main(int argc, char** argv) {
  if (argc > 1 && (std::string(argv[1]) == "--list" || std::string(argv[1]) == "-l")) {
    for (const auto& c : bench::cases()) fmt::print("{}\n", c.name);
    return 0;
  }
  std::vector<std::string> named;
  for (int i = 1; i < argc; ++i) {
    bool is_case = false;
    for (const auto& c : bench::cases()) is_case = is_case || c.name == argv[i];
    (is_case ? named : bench::g_arguments).push_back(argv[i]);
  }
  if (named.empty() && !bench::g_arguments.empty()) {
    fmt::print(stderr, "orvalis_bench: no such case; --list shows them\n");
    return 1;
  }
  for (const auto& c : bench::cases()) {
    bool wanted = named.empty();
    for (const std::string& name : named) wanted = wanted || c.name == name;
    if (!wanted) continue;
    fmt::print("== {}\n", c.name);
    std::fflush(stdout);
    c.run();
  }
  return bench::any_failed() ? 1 : 0;
}

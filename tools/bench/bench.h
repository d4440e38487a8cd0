// A tiny registry of benchmark cases for orvalis_bench. Each case prints its
// own figures; the runner only selects and runs them.
//
//   ORVALIS_BENCH(sha1) { ... print figures with fmt::print ... }
//
// Timing helpers measure wall time with the monotonic clock.

#ifndef TOOLS_BENCH_BENCH_H_
#define TOOLS_BENCH_BENCH_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Case {
  std::string name;
  std::function<void()> run;
};

// The registered cases, in registration order.
std::vector<Case>& cases();

struct Registrar {
  Registrar(const char* name, void (*run)()) { cases().push_back({name, run}); }
};

// Seconds taken by the fastest of `repeats` calls of `fn`.
template <typename Fn>
double best_seconds(int repeats, Fn&& fn) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    fn();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

// The words of the command line that name no case, in order: the cases'
// own arguments (such as workload ids).
const std::vector<std::string>& arguments();

// Marks the run as failed: orvalis_bench ends with exit code 1 once every
// selected case has run. For a case whose figures are out of their bound.
void fail();
bool any_failed();

// Keeps the compiler from discarding a computed value.
template <typename T>
inline void keep(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

}  // namespace bench

#define ORVALIS_BENCH(name)                                                    \
  static void bench_case_##name();                                             \
  static ::bench::Registrar bench_registrar_##name(#name, &bench_case_##name); \
  static void bench_case_##name()

#endif  // TOOLS_BENCH_BENCH_H_

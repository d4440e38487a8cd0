// parallel_for: spreads the items of a validation over threads.
//
//   std::mutex mutex;
//   parallel_for(count, [&](int begin, int end) {
//     for (int i = begin; i < end; ++i) { ... }
//     std::lock_guard<std::mutex> lock(mutex);  // merge the range's results
//   });
//
// The items 0 .. count-1 are cut into consecutive ranges of
// ceil(count / workers) items; each range runs on a thread of its own, and
// parallel_for returns when all of them are done, every write of every body
// visible to the caller. Bodies of different ranges run at the same time, so
// they merge into caller-owned state under a mutex or by atomic addition.
// A count of 0 or less calls nothing.
//
// An exception thrown in a body reaches the caller after every started
// thread has been joined (the one of the lowest range, when several throw).
// When a thread cannot be started, the threads already started are joined
// and std::system_error is thrown.
//
// Nothing timed uses it: it starts threads on every call.

#ifndef TARVO_PARALLEL_FOR_H_
#define TARVO_PARALLEL_FOR_H_

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "tarvo/error.h"

namespace tarvo {

// The number of ranges parallel_for makes at most; fixed for the process.
int parallel_for_worker_count();

// parallel_for with an explicit worker count (below 1 counts as 1). `Thread`
// is std::thread; tests put a thread that fails to start in its place.
template <typename Thread = std::thread, typename Body>
void parallel_for_workers(int workers, int count, Body&& body) {
  if (count <= 0) return;
  const int64_t threads = std::max(workers, 1);
  const int64_t items_per_thread = (count + threads - 1) / threads;
  TARVO_CHECK(items_per_thread != 0);
  const int64_t ranges = (count + items_per_thread - 1) / items_per_thread;

  std::vector<std::exception_ptr> errors(static_cast<size_t>(ranges));
  std::vector<Thread> started;
  started.reserve(static_cast<size_t>(ranges));
  std::exception_ptr start_error;
  for (int64_t r = 0; r < ranges; ++r) {
    const int begin = static_cast<int>(r * items_per_thread);
    const int end = static_cast<int>(std::min<int64_t>((r + 1) * items_per_thread, count));
    std::exception_ptr* error = &errors[static_cast<size_t>(r)];
    try {
      started.emplace_back([&body, begin, end, error] {
        try {
          body(begin, end);
        } catch (...) {
          *error = std::current_exception();
        }
      });
    } catch (...) {
      start_error = std::current_exception();
      break;
    }
  }
  for (Thread& thread : started) thread.join();

  if (start_error) std::rethrow_exception(start_error);
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

template <typename Body>
void parallel_for(int count, Body&& body) {
  parallel_for_workers(parallel_for_worker_count(), count, body);
}

}  // namespace tarvo

#endif  // TARVO_PARALLEL_FOR_H_

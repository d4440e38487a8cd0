// BackendWorker: the console program in backend mode (--backend), the
// client end of the desktop program's pipe.
//
//   BackendWorker worker(flags);    // connects to flags.channel
//   return worker.run();            // the exit code
//
// The calling (main) thread runs the channel's loop. Once the connection
// stands the benchmark (the whole default section, or the sections and
// workloads chosen with --section and --workload) is queued on
// libuv's worker pool and runs on one pool thread; every event of the run
// goes to the desktop program as a message (BackendWorkerDelegate), and the
// process-wide reference timer sends its start and stop as messages too.
// When the run is over the loop thread sends the result document as
// message 11, always the last frame, shuts the pipe down, and the loop ends.
// Nothing is printed but log records.
//
// A cancel (message 0) stops the run, also one that arrives before the run
// has started; a cancelled run sends no document. Other messages are
// ignored.
//
// run() returns
//    0  after a finished or a cancelled run;
//   -1  when the connection could not be made (nothing runs), when the
//       benchmark kind is not that of --ai (--baseline: nothing is sent),
//       when the run failed with an exception (no document is sent), or
//       when the desktop program went away before the run was over (the
//       run is then cancelled, since nobody reads its results);
// and rethrows the channel's exceptions (a read that cannot start).

#ifndef TARVO_BACKEND_BACKEND_WORKER_H_
#define TARVO_BACKEND_BACKEND_WORKER_H_

#include <uv.h>

#include <atomic>
#include <memory>

#include "base/ipc/channel.h"
#include "base/refcountable.h"

namespace tarvo {

class BackendReferenceTimer;
class BackendWorkerDelegate;
class BenchmarkDocument;
class BenchmarkDriver;
struct Flags;

class BackendWorker : public base::ipc::ChannelListener {
 public:
  // Starts connecting to the pipe named by flags.channel; the connection
  // completes in run(). Throws base::UVException when the pipe cannot be
  // set up. `flags` is not owned and must outlive the worker.
  explicit BackendWorker(const Flags& flags);
  ~BackendWorker() override;

  BackendWorker(const BackendWorker&) = delete;
  BackendWorker& operator=(const BackendWorker&) = delete;

  // Runs the loop until the run is over and the pipe is closed; returns the
  // exit code described above.
  int run();

 private:
  // ChannelListener, on the loop thread.
  void on_connected() override;
  void on_accepted() override {}
  void on_message(const base::ipc::Message* message) override;
  void on_disconnected(int error) override;

  // The libuv work callback (pool thread) and after-work callback (loop
  // thread).
  static void run_benchmark(uv_work_t* request);
  static void benchmark_done(uv_work_t* request, int status);

  // Loop thread: cancels the run now, or as soon as its driver exists.
  void request_cancel();
  // Pool thread: the run itself.
  void run_benchmark();

  const Flags* flags_;
  base::ipc::Channel channel_;
  // The request that runs the benchmark on the pool, queued once, when the
  // connection stands. libuv holds it until benchmark_done, which runs
  // inside channel_.run(), so it never outlives the worker.
  uv_work_t work_{};
  // Made and used on the pool thread.
  std::unique_ptr<BackendWorkerDelegate> delegate_;
  std::unique_ptr<BenchmarkDriver> driver_owner_;
  // Published by the pool thread, read by the loop thread to cancel.
  std::atomic<BenchmarkDriver*> driver_{nullptr};
  // Set by the loop thread on a cancel; read by the pool thread after it
  // has published the driver, so a cancel before the run is not lost.
  std::atomic<bool> cancel_requested_{false};
  // Written by the pool thread; read on the loop thread after the work has
  // completed (libuv's completion orders the two).
  base::ScopedRef<BenchmarkDocument> document_;
  bool run_failed_ = false;
  // Loop thread only.
  bool connected_ = false;
  bool running_ = false;
  bool peer_lost_ = false;
};

}  // namespace tarvo

#endif  // TARVO_BACKEND_BACKEND_WORKER_H_

// BackendDriver: the desktop program's end of a benchmark run in the backend
// program. One driver serves one run:
//
//   BackendDriver driver(&delegate);        // binds and listens on a new pipe
//   base::ScopedRef<BenchmarkDocument> document = driver.run(settings);
//   // document: the result, or null
//
// run() starts the backend program of the settings' architecture from the
// program's own directory (backend_path), with the run's options and the
// pipe's name, as a child process that shares our standard streams. The
// calling thread runs the pipe's loop until the child has exited and been
// reaped; every event the backend sends becomes a call on the delegate, on
// that thread, in the order of the messages. Documents and nodes do not
// cross the pipe, so the delegate receives null for them.
//
// cancel() may be called from any thread at any time, also before the
// backend has connected: the cancel waits in the pipe's queue and goes out
// as soon as the connection stands.
//
// A run that ends without a document and without a cancel tells the
// delegate why, through one error event: the backend exited or was killed
// before it sent a result, did not connect in time, sent a frame or message
// that cannot be read, or sent a document that cannot be decoded. Once that
// event is out, every later message of the backend is dropped with an ERROR
// record, so a run that failed never turns into one with a result. A backend
// that misbehaves is stopped (SIGTERM, then SIGKILL after a grace period),
// so run() never waits for a child that has stopped talking: it returns
// once the child is gone.

#ifndef TARVO_BACKEND_BACKEND_DRIVER_H_
#define TARVO_BACKEND_BACKEND_DRIVER_H_

#include <uv.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "base/ipc/channel.h"
#include "base/process.h"
#include "base/refcountable.h"

namespace tarvo {

class BenchmarkDelegate;
class BenchmarkDocument;
struct BenchmarkSettings;

// The full path of the backend program of an architecture id (0 for the
// native one) in the program's directory; "" when it is not there.
std::string backend_path(int architecture);

class BackendDriver : public base::ipc::ChannelListener {
 public:
  // The run's position as the backend last reported it.
  struct State {
    bool benchmark_finished = false;
    bool section_finished = false;
    bool workload_finished = false;
    bool task_finished = false;
    int32_t section_id = -1;
    int32_t workload_id = -1;
    int32_t task_id = -1;
  };

  // Binds a new pipe and listens on it. Throws base::UVException when the
  // pipe cannot be set up; no driver exists then. The delegate is not owned
  // and may be null.
  explicit BackendDriver(BenchmarkDelegate* delegate);
  ~BackendDriver() override;

  BackendDriver(const BackendDriver&) = delete;
  BackendDriver& operator=(const BackendDriver&) = delete;

  // Runs the benchmark in the backend program (backend_process) and returns
  // the result document; null when none arrived. Throws base::UVException
  // when the backend cannot be started, and std::logic_error when the driver
  // has run before.
  [[nodiscard]] base::ScopedRef<BenchmarkDocument> run(const BenchmarkSettings& settings);
  // The same with the backend's program and arguments given; run() adds
  // "--channel" and the pipe's name.
  [[nodiscard]] base::ScopedRef<BenchmarkDocument> run(base::Process process);

  // The backend of the settings' architecture with its arguments, in order:
  // "--backend", "--ai", then "--ai-framework", "--ai-backend" and
  // "--ai-device" with their ids where these are not -1, and "--iterations"
  // with the count (0 keeps the backend's default).
  static base::Process backend_process(const BenchmarkSettings& settings);

  // Asks the backend to stop. Any thread; each call sends one cancel.
  void cancel();
  bool cancelled() const { return cancelled_.load(); }

  // Read after run() has returned.
  const State& state() const { return state_; }
  // True when the run's failure went to the delegate as an error event, so
  // the user has been told why already.
  bool failure_reported() const { return failure_reported_; }
  // The state packed into 32 bits, shown as "0x{:08x}": bit 31 benchmark
  // finished, 30 section finished, 29 workload finished, 28 task finished,
  // 27-24 task id & 0xF, 15-8 workload id & 0xFF, 3-0 section id & 0xF,
  // the other bits 0. Nothing received: 0x0F00FF0F.
  static uint32_t state_code(const State& state);

  // The pipe's name, as the backend is given it.
  const std::string& pipe_name() const { return channel_.name(); }

  // How long the backend may take to connect, and how long a backend that
  // is being stopped or has ended its stream may take to exit before it is
  // killed. Set before run().
  void set_time_limits(uint64_t connect_milliseconds, uint64_t exit_milliseconds);

 private:
  // Where the child is; its exit is tracked apart (exited_).
  enum class Phase {
    kIdle,        // run() not called yet
    kConnecting,  // started, not connected yet
    kConnected,   // the backend is talking
    kEnding,      // the stream is over; waiting for the exit
    kStopping,    // told to terminate; killed when the grace period runs out
  };

  // Starts the child and runs the loop until it has exited; returns true.
  // Throws base::UVException when uv_spawn fails.
  bool spawn(base::Process& process);

  // libuv callbacks; each finds the driver in the handle's data pointer.
  static void on_exit(uv_process_t* process, int64_t exit_status, int term_signal);
  static void on_timer(uv_timer_t* timer);

  // ChannelListener, on the loop thread.
  void on_connected() override {}
  void on_accepted() override;
  void on_message(const base::ipc::Message* message) override;
  void on_disconnected(int error) override;

  void dispatch(const base::ipc::Message* message);
  void take_document(const base::ipc::Message* message);
  // Tells the delegate once, as an error event, why the run has no result.
  void report_failure(const std::string& body);
  // Reports `body`, closes the pipe and stops the child.
  void fail(const std::string& body);
  // SIGTERM now, SIGKILL when the grace period is over.
  void stop_child();
  // Waits the grace period for the exit, then kills the child.
  void await_exit();
  // Once the child is gone and the stream over (or given up on): closes the
  // timer and the pipe, which lets the loop end, and reports a run without
  // a result.
  void finish();
  void start_timer(uint64_t milliseconds);

  base::ipc::Channel channel_;
  BenchmarkDelegate* delegate_;
  base::ScopedRef<BenchmarkDocument> document_;
  std::atomic<bool> cancelled_{false};
  State state_;

  // Loop thread only.
  Phase phase_ = Phase::kIdle;
  uv_process_t* process_ = nullptr;
  uv_timer_t* timer_ = nullptr;
  bool failure_reported_ = false;
  bool stream_over_ = false;  // the pipe has ended, broken or been closed by us
  bool exited_ = false;
  int64_t exit_status_ = 0;
  int term_signal_ = 0;
  uint64_t connect_milliseconds_ = 60000;
  uint64_t exit_milliseconds_ = 10000;
};

}  // namespace tarvo

#endif  // TARVO_BACKEND_BACKEND_DRIVER_H_

/*
 * BackendDriver spawns the backend as a child on the channel's libuv loop, passing the pipe's
 * name, and then runs that loop on the calling thread until the child is reaped and the timer and
 * pipe are closed. Frames arrive through the ChannelListener callbacks and are decoded in
 * dispatch, which forwards them to the delegate; state_ tracks the last reported position and
 * document_ keeps the result. A single timer handle serves every deadline, chosen by phase_:
 * connecting, draining after the exit, waiting for the exit, and the SIGKILL after SIGTERM.
 * Failures go through fail and report_failure, which report at most once, and finish runs once
 * both the exit and the end of the stream are settled.
 */
#include "tarvo/backend/backend_driver.h"

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/alloc.h"
#include "base/file_path.h"
#include "base/gadget/architecture.h"
#include "base/logging.h"
#include "base/platform_directory.h"
#include "base/string_table.h"
#include "base/uv_error.h"
#include "tarvo/backend/backend_message.h"
#include "tarvo/benchmark_delegate.h"
#include "tarvo/benchmark_settings.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/workload_id.h"

namespace tarvo {
namespace {

// How long a backend that exited before its connection was seen may still
// turn out to have connected.
constexpr uint64_t kConnectionDrainMilliseconds = 200;

// libuv may use a handle until its close callback has run, so handles live in raw zeroed blocks
// and are released by free_handle as that callback, never by delete.
template <typename T>
T* allocate_handle() {
  void* block = base::allocate_memory(sizeof(T));
  if (!block) throw std::bad_alloc();
  std::memset(block, 0, sizeof(T));
  return static_cast<T*>(block);
}

void free_handle(uv_handle_t* handle) { base::free_memory(handle); }

// Decodes a frame into a message of its type; a short payload leaves the
// fields it lacks at -1 or "".
template <typename T>
T decoded(const base::ipc::Message* frame) {
  // A short payload is logged but not rejected; the message is returned with the defaults of the
  // fields it lacks.
  T message;
  if (!message.decode(frame)) {
    LOG(WARNING) << "Backend message " << frame->message_type() << " is shorter than its fields";
  }
  return message;
}

base::StringTable& texts() { return base::StringTable::instance(); }

}  // namespace

// The program directory is tried first and the data directory second, with each miss logged; when
// both miss the result is "".
std::string backend_path(int architecture) {
  const std::string file = gadget::backend_program_name(architecture);
  std::string candidate = base::FilePath::join(base::platform_directory(base::kProgramDirectory), file);
  if (!base::FilePath::exists(candidate)) {
    LOG(INFO) << "Could not find backend at " << candidate;
    candidate = base::FilePath::join(base::platform_directory(base::kDataDirectory), file);
    if (!base::FilePath::exists(candidate)) {
      LOG(INFO) << "Could not find backend at " << candidate;
      return std::string();
    }
  }
  LOG(INFO) << "Found backend at " << candidate;
  return candidate;
}

BackendDriver::BackendDriver(BenchmarkDelegate* delegate) : channel_(true, this), delegate_(delegate) {}

BackendDriver::~BackendDriver() = default;

void BackendDriver::set_time_limits(uint64_t connect_milliseconds, uint64_t exit_milliseconds) {
  connect_milliseconds_ = connect_milliseconds;
  exit_milliseconds_ = exit_milliseconds;
}

// Ids of -1 are left out and the backend picks its own, while --iterations is always passed.
base::Process BackendDriver::backend_process(const BenchmarkSettings& settings) {
  base::Process process(backend_path(settings.architecture));
  process.add_argument("--backend");
  process.add_argument("--ai");
  if (settings.framework_id != -1)
    process.add_argument("--ai-framework", std::to_string(settings.framework_id));
  if (settings.backend_id != -1) process.add_argument("--ai-backend", std::to_string(settings.backend_id));
  if (settings.device_index != -1) process.add_argument("--ai-device", std::to_string(settings.device_index));
  process.add_argument("--iterations", std::to_string(settings.iterations));
  return process;
}

base::ScopedRef<BenchmarkDocument> BackendDriver::run(const BenchmarkSettings& settings) {
  return run(backend_process(settings));
}

// spawn returns only after the loop has ended. Moving document_ out leaves the driver holding
// none, and the result is null when no document arrived or it failed to decode.
base::ScopedRef<BenchmarkDocument> BackendDriver::run(base::Process process) {
  spawn(process);
  return std::move(document_);
}

bool BackendDriver::spawn(base::Process& process) {
  // phase_ leaves kIdle only after a successful spawn and never goes back to it.
  if (phase_ != Phase::kIdle) throw std::logic_error("BackendDriver::run: a driver serves one run");
  process.add_argument("--channel", channel_.name());
  std::vector<std::string> argv_text = process.argument_vector();
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  // argv points into argv_text's strings, so argv_text must outlive uv_spawn; the trailing nullptr
  // ends the list as libuv requires.
  for (std::string& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);

  uv_stdio_container_t stdio[3];
  for (int fd = 0; fd < 3; ++fd) {
    stdio[fd].flags = UV_INHERIT_FD;
    stdio[fd].data.fd = fd;
  }
  uv_process_options_t options;
  // Zeroing leaves every option not set below, such as env and cwd, at libuv's default.
  std::memset(&options, 0, sizeof(options));
  // The first argument is the program path, so the argument vector must not be empty.
  options.file = argv_text[0].c_str();
  options.args = argv.data();
  options.flags = UV_PROCESS_WINDOWS_HIDE;
  options.stdio_count = 3;
  options.stdio = stdio;
  options.exit_cb = on_exit;

  // The timer is initialized before the spawn so that on_exit, which may run in the loop, always
  // finds a timer to restart.
  timer_ = allocate_handle<uv_timer_t>();
  UV_CHECK(uv_timer_init(channel_.loop(), timer_));
  timer_->data = this;
  process_ = allocate_handle<uv_process_t>();
  process_->data = this;
  if (int error = uv_spawn(channel_.loop(), process_, &options); error < 0) {
    LOG(ERROR) << "Unable to start the backend \"" << process.program << "\": " << uv_strerror(error);
    // A failed spawn leaves an initialized handle that must be closed.
    uv_close(reinterpret_cast<uv_handle_t*>(std::exchange(process_, nullptr)), free_handle);
    uv_close(reinterpret_cast<uv_handle_t*>(std::exchange(timer_, nullptr)), free_handle);
    // One non-blocking turn of the loop runs both close callbacks, so the blocks are freed before
    // the exception leaves.
    uv_run(channel_.loop(), UV_RUN_NOWAIT);
    throw base::UVException("uv_spawn(channel_.loop(), process, &options)", error, __FILE__, __LINE__);
  }
  // phase_ is set before the timer starts, so an expiry sees kConnecting and reports a connect
  // timeout.
  phase_ = Phase::kConnecting;
  start_timer(connect_milliseconds_);
  // Returns once the child is reaped and the pipe and the timer are closed.
  channel_.run();
  return true;
}

void BackendDriver::on_exit(uv_process_t* process, int64_t exit_status, int term_signal) {
  auto* driver = static_cast<BackendDriver*>(process->data);
  // process_ becomes null here. The kill in on_timer runs only while exited_ is false, so it never
  // sees the null handle.
  uv_close(reinterpret_cast<uv_handle_t*>(std::exchange(driver->process_, nullptr)), free_handle);
  driver->exited_ = true;
  driver->exit_status_ = exit_status;
  driver->term_signal_ = term_signal;
  if (term_signal != 0) {
    LOG(INFO) << "The backend ended with signal " << term_signal;
  } else {
    LOG(INFO) << "The backend exited with code " << exit_status;
  }
  // The exit can overtake the connection and the last frames on the pipe:
  // read on until the stream ends, for a grace period at most (a short one
  // when no connection has been seen).
  if (driver->stream_over_) {
    driver->finish();
  } else if (driver->phase_ == Phase::kConnecting) {
    // With the default limit of 10000 ms, a backend that exits before any connection gets
    // min(10000, 200) = 200 ms to turn out connected.
    driver->start_timer(std::min<uint64_t>(driver->exit_milliseconds_, kConnectionDrainMilliseconds));
  } else {
    driver->start_timer(driver->exit_milliseconds_);
  }
}

void BackendDriver::on_timer(uv_timer_t* timer) {
  auto* driver = static_cast<BackendDriver*>(timer->data);
  // After the exit, any expiry ends the run. The warning is skipped while still connecting,
  // because then no stream was ever open.
  if (driver->exited_) {
    if (driver->phase_ != Phase::kConnecting) {
      LOG(WARNING) << "The pipe stayed open " << driver->exit_milliseconds_ << " ms after the backend exited";
    }
    driver->finish();
    return;
  }
  switch (driver->phase_) {
    case Phase::kConnecting: {
      LOG(ERROR) << "The backend did not connect within " << driver->connect_milliseconds_ << " ms";
      // Milliseconds are rounded up to whole seconds: 60000 gives "60" and 1500 gives "2".
      const std::string seconds = std::to_string((driver->connect_milliseconds_ + 999) / 1000);
      driver->fail(texts().format("backend_error_connect", seconds));
      break;
    }
    case Phase::kEnding:
    case Phase::kStopping:
      LOG(WARNING) << "The backend did not exit within " << driver->exit_milliseconds_ << " ms; killing it";
      // The resulting exit reaches on_exit, which finishes at once because fail or on_disconnected
      // has already set stream_over_.
      uv_process_kill(driver->process_, SIGKILL);
      break;
    // kConnected never expires, because on_accepted stops the timer unless the backend has exited,
    // and an exit is handled above.
    default:
      break;
  }
}

void BackendDriver::finish() {
  // Closing the last active handles, the timer and the pipe, lets channel_.run return. timer_ is
  // nulled so that later start_timer calls do nothing.
  if (timer_) uv_close(reinterpret_cast<uv_handle_t*>(std::exchange(timer_, nullptr)), free_handle);
  channel_.close();
  // A result or a cancel means nothing is reported; otherwise the signal wins over the exit code.
  // An earlier report makes this call a no-op through failure_reported_.
  if (document_ || cancelled()) return;
  if (term_signal_ != 0) {
    report_failure(texts().format("backend_error_signal", std::to_string(term_signal_)));
  } else {
    report_failure(texts().format("backend_error_exit", std::to_string(exit_status_)));
  }
}

void BackendDriver::start_timer(uint64_t milliseconds) {
  // uv_timer_start on an active timer restarts it with the new timeout; a repeat of 0 makes it
  // fire once.
  if (timer_) uv_timer_start(timer_, on_timer, milliseconds, 0);
}

void BackendDriver::on_accepted() {
  // Only the first acceptance while connecting counts, and a later or repeated one is ignored.
  if (phase_ != Phase::kConnecting) return;
  phase_ = Phase::kConnected;
  // A backend already gone gets the grace period to let its frames be read.
  if (exited_) {
    start_timer(exit_milliseconds_);
  } else if (timer_) {
    uv_timer_stop(timer_);
  }
}

void BackendDriver::on_disconnected(int error) {
  // UV_EMSGSIZE is treated as an unreadable frame and fails the run, while UV_EOF is the normal
  // end and is not logged.
  if (error == UV_EMSGSIZE) {
    fail(texts().format("backend_error_message"));
    return;
  }
  if (error != UV_EOF) LOG(WARNING) << "The pipe to the backend broke: " << uv_strerror(error);
  // stream_over_ is set before the exit is awaited so that a later on_exit finishes at once.
  stream_over_ = true;
  channel_.close();
  if (exited_) {
    finish();
  } else {
    await_exit();
  }
}

void BackendDriver::on_message(const base::ipc::Message* message) {
  if (failure_reported_) {
    LOG(ERROR) << "Backend message " << message->message_type()
               << " arrived after the run had failed; it is dropped";
    return;
  }
  // libuv callbacks must not throw, so decode or delegate exceptions become a failed run.
  try {
    dispatch(message);
  } catch (const std::exception& error) {
    LOG(ERROR) << "Backend message " << message->message_type() << " could not be handled: " << error.what();
    fail(texts().format("backend_error_message"));
  }
}

void BackendDriver::dispatch(const base::ipc::Message* message) {
  BenchmarkDelegate* delegate = delegate_;
  switch (message->message_type()) {
    case kErrorMessage: {
      const auto error = decoded<ErrorMessage>(message);
      if (delegate) delegate->error(error.title, error.message);
      break;
    }
    case kProgressMessage: {
      const auto progress = decoded<ProgressMessage>(message);
      // Progress comes in thousandths: 500 becomes 0.5f.
      if (delegate) delegate->progress(static_cast<float>(progress.progress) * 0.001f);
      break;
    }
    case kBenchmarkStartMessage:
      // Start and finish messages only flip the finished flags. Ids stay at their last value, so
      // state_code shows where the run stopped.
      state_.benchmark_finished = false;
      if (delegate) delegate->benchmark_start(nullptr);
      break;
    case kBenchmarkFinishMessage:
      state_.benchmark_finished = true;
      if (delegate) delegate->benchmark_finish(nullptr);
      break;
    case kTaskStartMessage: {
      const auto task = decoded<TaskStartMessage>(message);
      state_.task_finished = false;
      state_.task_id = task.task_id;
      if (delegate) delegate->task_start(task.task_id);
      break;
    }
    case kTaskFinishMessage:
      state_.task_finished = true;
      if (delegate) delegate->task_finish();
      break;
    case kSectionStartMessage: {
      const auto section = decoded<SectionStartMessage>(message);
      state_.section_finished = false;
      state_.section_id = section.section_id;
      if (delegate) delegate->section_start(section.section_id, section_name(section.section_id));
      break;
    }
    case kSectionFinishMessage:
      state_.section_finished = true;
      if (delegate) delegate->section_finish();
      break;
    case kWorkloadStartMessage: {
      const auto workload = decoded<WorkloadStartMessage>(message);
      state_.workload_finished = false;
      state_.workload_id = workload.workload_id;
      if (delegate) delegate->workload_start(workload.workload_id, workload_name(workload.workload_id));
      break;
    }
    case kWorkloadFinishMessage:
      state_.workload_finished = true;
      if (delegate) delegate->workload_finish(nullptr);
      break;
    case kBenchmarkDocumentMessage:
      take_document(message);
      break;
    default:
      // 0 (a cancel is ours to send), the reference timer's 12 and 13, and
      // types this program does not know.
      break;
  }
}

void BackendDriver::take_document(const base::ipc::Message* message) {
  if (document_) {
    // The document is the last message of a run; a second one is a broken
    // backend's, and the first stays the result.
    LOG(ERROR) << "The backend sent a second result document; it is ignored";
    return;
  }
  const auto frame = decoded<BenchmarkDocumentMessage>(message);
  document_ = BenchmarkDocument::from_binary(frame.document);
  // A document that fails to decode leaves document_ null, so a later finish would report again;
  // failure_reported_ keeps that to one event.
  if (!document_) {
    LOG(ERROR) << "The backend's result document (" << frame.document.size()
               << " bytes) could not be decoded";
    report_failure(texts().format("backend_error_document"));
  }
}

void BackendDriver::report_failure(const std::string& body) {
  if (failure_reported_) return;
  // The flag is set before the delegate runs, so it holds even with a null delegate or one that
  // throws.
  failure_reported_ = true;
  if (!delegate_) return;
  // Called from libuv's callbacks too, where nothing may be thrown.
  try {
    delegate_->error(texts().format("benchmark_error_title", texts().format("inference_benchmark")), body);
  } catch (const std::exception& error) {
    LOG(ERROR) << "The delegate failed to take an error: " << error.what();
  }
}

void BackendDriver::fail(const std::string& body) {
  // The pipe is closed whether or not a report was due. With the child still alive it is stopped
  // rather than awaited, for example after a connect timeout.
  if (!document_ && !cancelled()) report_failure(body);
  stream_over_ = true;
  channel_.close();
  if (exited_) {
    finish();
  } else {
    stop_child();
  }
}

void BackendDriver::stop_child() {
  // A repeated call sends no second SIGTERM and does not extend the grace period.
  if (exited_ || phase_ == Phase::kStopping) return;
  phase_ = Phase::kStopping;
  uv_process_kill(process_, SIGTERM);
  start_timer(exit_milliseconds_);
}

void BackendDriver::await_exit() {
  // A child already being stopped is not moved back to kEnding, so its SIGKILL deadline stands.
  if (exited_ || phase_ == Phase::kEnding || phase_ == Phase::kStopping) return;
  phase_ = Phase::kEnding;
  start_timer(exit_milliseconds_);
}

void BackendDriver::cancel() {
  // The flag is atomic because any thread may call cancel, and it is set before sending so that
  // finish treats the run as cancelled even if the send fails.
  cancelled_.store(true);
  try {
    if (!channel_.send(BackendMessage::encode(CancelMessage()))) {
      LOG(INFO) << "The cancel was not sent: the pipe to the backend is closed";
    }
  } catch (const std::exception& error) {
    LOG(ERROR) << "The cancel could not be sent: " << error.what();
  }
}

// Negative ids wrap to all ones when cast, so the masks give 0xF or 0xFF. For example, with
// benchmark finished, task 2, workload 5 and section 1, the code is 0x80000000 | 0x02000000 |
// 0x0500 | 0x1 = 0x82000501.
uint32_t BackendDriver::state_code(const State& state) {
  uint32_t code = 0;
  if (state.benchmark_finished) code |= 1u << 31;
  if (state.section_finished) code |= 1u << 30;
  if (state.workload_finished) code |= 1u << 29;
  if (state.task_finished) code |= 1u << 28;
  code |= (static_cast<uint32_t>(state.task_id) & 0xFu) << 24;
  code |= (static_cast<uint32_t>(state.workload_id) & 0xFFu) << 8;
  code |= static_cast<uint32_t>(state.section_id) & 0xFu;
  return code;
}

}  // namespace tarvo

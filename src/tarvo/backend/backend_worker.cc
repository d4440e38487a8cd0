#include "tarvo/backend/backend_worker.h"

#include <exception>

#include "base/logging.h"
#include "base/refcountable.h"
#include "base/uv_error.h"
#include "tarvo/backend/backend_message.h"
#include "tarvo/backend/backend_reference_timer.h"
#include "tarvo/backend/backend_worker_delegate.h"
#include "tarvo/benchmark_driver.h"
#include "tarvo/benchmark_settings.h"
#include "tarvo/console/flags.h"
#include "tarvo/document/benchmark_document.h"

namespace tarvo {
namespace {

// The benchmark kind of --ai; --baseline sets another, which the desktop
// program never asks for.
constexpr int32_t kAiBenchmark = 1;

// Installs the process-wide reference timer once: its start and stop become
// messages 12 and 13 on `channel`. The timer lives until the process ends;
// a process makes one worker, whose channel lives as long as anything
// can use the timer.
void install_reference_timer(base::ipc::Channel* channel) {
  static BackendReferenceTimer* timer = [channel] {
    auto* made = new BackendReferenceTimer(channel);
    base::ReferenceTimer::set_instance(made);
    return made;
  }();
  static_cast<void>(timer);
}

}  // namespace

BackendWorker::BackendWorker(const Flags& flags) : flags_(&flags), channel_(flags.channel, false, this) {}

BackendWorker::~BackendWorker() = default;

int BackendWorker::run() {
  const int result = channel_.run();
  if (!connected_) {
    LOG(ERROR) << "Unable to connect to the pipe \"" << flags_->channel << "\"";
    return -1;
  }
  if (run_failed_ || peer_lost_) return -1;
  return result;
}

void BackendWorker::on_connected() {
  connected_ = true;
  work_.data = this;
  const int queued =
      uv_queue_work(channel_.loop(), &work_, &BackendWorker::run_benchmark, &BackendWorker::benchmark_done);
  if (queued < 0) throw base::UVException("uv_queue_work", queued, __FILE__, __LINE__);
  running_ = true;
}

void BackendWorker::on_message(const base::ipc::Message* message) {
  if (message != nullptr && message->message_type() == CancelMessage::kMessageType) request_cancel();
}

void BackendWorker::on_disconnected(int error) {
  // Once the run is over the pipe ends normally; before that, nobody is
  // left to read the run's results.
  if (running_) {
    LOG(ERROR) << "The desktop program closed the pipe during the run (" << uv_err_name(error)
               << "); cancelling it";
    peer_lost_ = true;
    request_cancel();
  } else if (error != UV_EOF) {
    LOG(ERROR) << "The pipe failed (" << uv_err_name(error) << ")";
    peer_lost_ = true;
  }
}

void BackendWorker::request_cancel() {
  cancel_requested_.store(true);
  if (BenchmarkDriver* driver = driver_.load()) driver->cancel();
}

void BackendWorker::run_benchmark(uv_work_t* request) {
  static_cast<BackendWorker*>(request->data)->run_benchmark();
}

void BackendWorker::run_benchmark() {
  // Nothing may escape a pool thread: a failure ends the run without a
  // document and makes run() return -1.
  try {
    delegate_ = std::make_unique<BackendWorkerDelegate>(&channel_);
    driver_owner_ = std::make_unique<BenchmarkDriver>(delegate_.get());
    driver_.store(driver_owner_.get());
    if (cancel_requested_.load()) driver_owner_->cancel();
    install_reference_timer(&channel_);

    if (flags_->benchmark_kind != kAiBenchmark) {
      LOG(ERROR) << "Backend mode runs the AI benchmark only; the baseline run is refused";
      run_failed_ = true;
      return;
    }
    // The default section, or the sections and workloads that --section and
    // --workload chose (the desktop program passes neither).
    document_ = driver_owner_->run_selected(flags_->selected_sections, flags_->selected_workloads,
                                            BenchmarkSettings(*flags_));
  } catch (const std::exception& e) {
    LOG(ERROR) << "The benchmark failed: " << e.what();
    run_failed_ = true;
  } catch (...) {
    LOG(ERROR) << "The benchmark failed with an unknown exception";
    run_failed_ = true;
  }
}

void BackendWorker::benchmark_done(uv_work_t* request, int /*status*/) {
  auto* worker = static_cast<BackendWorker*>(request->data);
  worker->running_ = false;
  if (worker->document_ != nullptr) {
    BenchmarkDocumentMessage message;
    message.document = worker->document_->binary();
    // Behind every frame the run queued: message 11 is the last.
    if (!worker->channel_.write(BackendMessage::encode(message)))
      LOG(ERROR) << "The result document could not be sent to the frontend";
  }
  worker->channel_.shutdown();
}

}  // namespace tarvo

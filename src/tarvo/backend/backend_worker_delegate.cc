#include "tarvo/backend/backend_worker_delegate.h"

#include "tarvo/backend/backend_message.h"
#include "tarvo/saturated_cast.h"

namespace tarvo {

BackendWorkerDelegate::~BackendWorkerDelegate() = default;

void BackendWorkerDelegate::send(const BackendMessage& message) {
  // A channel that takes no more messages is going away with the frontend:
  // there is no one left to tell.
  (void)channel_->send(BackendMessage::encode(message));
}

void BackendWorkerDelegate::progress(float fraction) {
  ProgressMessage message;
  // The product in single precision, as the receiver scales it back.
  const float permille = fraction * 1000.0f;
  message.progress = saturated_int32(permille);
  send(message);
}

void BackendWorkerDelegate::error(const std::string& title, const std::string& message) {
  ErrorMessage error;
  error.title = title;
  error.message = message;
  send(error);
}

void BackendWorkerDelegate::benchmark_start(BenchmarkDocument* /*document*/) {
  send(BenchmarkStartMessage());
}

void BackendWorkerDelegate::benchmark_finish(BenchmarkDocument* /*document*/) {
  send(BenchmarkFinishMessage());
}

void BackendWorkerDelegate::task_start(int32_t task_id) {
  TaskStartMessage message;
  message.task_id = task_id;
  send(message);
}

void BackendWorkerDelegate::task_finish() { send(TaskFinishMessage()); }

void BackendWorkerDelegate::section_start(int32_t section_id, const std::string& /*name*/) {
  SectionStartMessage message;
  message.section_id = section_id;
  send(message);
}

void BackendWorkerDelegate::section_finish() { send(SectionFinishMessage()); }

void BackendWorkerDelegate::workload_start(int32_t workload_id, const std::string& /*name*/) {
  WorkloadStartMessage message;
  message.workload_id = workload_id;
  send(message);
}

void BackendWorkerDelegate::workload_finish(WorkloadNode* /*node*/) { send(WorkloadFinishMessage()); }

}  // namespace tarvo

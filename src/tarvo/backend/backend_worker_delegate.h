// BackendWorkerDelegate: the observer of a run in the backend program; each
// event becomes one backend message, sent on the worker's channel.
//
//   event                        message
//   progress(fraction)           ProgressMessage, fraction x 1000 in single
//                                precision, truncated (0.9999 -> 999)
//   error(title, message)        ErrorMessage with both texts
//   benchmark_start / _finish    BenchmarkStartMessage / BenchmarkFinishMessage
//   task_start(id) / _finish     TaskStartMessage with the id / TaskFinishMessage
//   section_start(id, name)      SectionStartMessage with the id only
//   section_finish               SectionFinishMessage
//   workload_start(id, name)     WorkloadStartMessage with the id only
//   workload_finish(node)        WorkloadFinishMessage
//
// Documents and nodes stay in the backend: the desktop program receives the
// document once, as message 11, after the run. Events come on the benchmark
// thread and go through Channel::send, which any thread may call; a channel
// that has closed (the desktop program has gone) drops them.

#ifndef TARVO_BACKEND_BACKEND_WORKER_DELEGATE_H_
#define TARVO_BACKEND_BACKEND_WORKER_DELEGATE_H_

#include <cstdint>
#include <string>

#include "base/ipc/channel.h"
#include "tarvo/benchmark_delegate.h"

namespace tarvo {

class BackendMessage;

class BackendWorkerDelegate : public BenchmarkDelegate {
 public:
  // The channel is not owned and must outlive the delegate.
  explicit BackendWorkerDelegate(base::ipc::Channel* channel) : channel_(channel) {}
  ~BackendWorkerDelegate() override;

  void progress(float fraction) override;
  void error(const std::string& title, const std::string& message) override;
  void benchmark_start(BenchmarkDocument* document) override;
  void benchmark_finish(BenchmarkDocument* document) override;
  void task_start(int32_t task_id) override;
  void task_finish() override;
  void section_start(int32_t section_id, const std::string& name) override;
  void section_finish() override;
  void workload_start(int32_t workload_id, const std::string& name) override;
  void workload_finish(WorkloadNode* node) override;

 private:
  void send(const BackendMessage& message);

  base::ipc::Channel* channel_;
};

}  // namespace tarvo

#endif  // TARVO_BACKEND_BACKEND_WORKER_DELEGATE_H_

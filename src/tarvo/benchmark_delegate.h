// BenchmarkDelegate: the observer of a benchmark run.
//
// The driver reports to one delegate, on the thread that runs the benchmark,
// in this order: progress(0); benchmark_start with the new document; for each
// workload that runs, workload_start, workload_finish and progress; then
// benchmark_finish with the sealed document, also after a cancel. The error,
// task and section events are never sent by the driver; they exist for the
// backend's message protocol, which mirrors every event.
//
// Every event does nothing here, so a delegate overrides only what it needs.
// A document or node passed in is the caller's and valid for the duration of
// the call; a delegate that keeps one retains it. Events relayed from the
// backend program carry no document or node, so a delegate that may serve
// the desktop program must accept null for them.

#ifndef TARVO_BENCHMARK_DELEGATE_H_
#define TARVO_BENCHMARK_DELEGATE_H_

#include <cstdint>
#include <string>

namespace tarvo {

class BenchmarkDocument;
class WorkloadNode;

class BenchmarkDelegate {
 public:
  BenchmarkDelegate() = default;
  virtual ~BenchmarkDelegate() = default;

  BenchmarkDelegate(const BenchmarkDelegate&) = delete;
  BenchmarkDelegate& operator=(const BenchmarkDelegate&) = delete;

  // The share of the run done, 0 to 1.
  virtual void progress(float /*fraction*/) {}
  // An error to show the user.
  virtual void error(const std::string& /*title*/, const std::string& /*message*/) {}
  // The run's document, with its identity and system metrics, before the
  // first workload.
  virtual void benchmark_start(BenchmarkDocument* /*document*/) {}
  // The finished, sealed document.
  virtual void benchmark_finish(BenchmarkDocument* /*document*/) {}
  virtual void task_start(int32_t /*task_id*/) {}
  virtual void task_finish() {}
  virtual void section_start(int32_t /*section_id*/, const std::string& /*name*/) {}
  virtual void section_finish() {}
  virtual void workload_start(int32_t /*workload_id*/, const std::string& /*name*/) {}
  // The workload's finished node, scored (or, after a failure, holding only
  // its name, id and unit).
  virtual void workload_finish(WorkloadNode* /*node*/) {}
};

}  // namespace tarvo

#endif  // TARVO_BENCHMARK_DELEGATE_H_

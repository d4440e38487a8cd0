/*
 * Runs a benchmark's events through BackendWorkerDelegate and BackendReferenceTimer on one end of
 * a real pipe and checks what arrives at the other end. Both channels open the same path in a
 * temporary directory. The backend sends its events from a thread of its own, and the desktop side
 * records every frame's type and payload for comparison.
 */
#include "tarvo/backend/backend_worker_delegate.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/ipc/channel.h"
#include "tarvo/backend/backend_message.h"
#include "tarvo/backend/backend_reference_timer.h"
#include "testing/ipc_channel.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using namespace std::string_literals;
using test_support::Frames;

// Copies the value's four bytes in memory order, the form the expected payloads are compared in.
std::string int32_bytes(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// The backend's side of a pipe: the events of a run, on a benchmark thread
// of their own, reach the desktop's side in order, each as its message.
TEST(BackendWorkerDelegateTest, EveryEventBecomesItsMessageInOrder) {
  test_support::TempDir dir;
  test_support::RecordingListener desktop_events, backend_events;
  // Both ends use one pipe path: true makes the desktop side the end that waits, and false makes
  // the backend side the end that connects.
  base::ipc::Channel desktop(dir.file("pipe"), true, &desktop_events);
  base::ipc::Channel backend(dir.file("pipe"), false, &backend_events);
  BackendWorkerDelegate delegate(&backend);
  BackendReferenceTimer timer(&backend);

  // Runs once the backend has connected; joining the benchmark thread before shutdown ensures
  // every event was handed to send before the pipe is shut.
  backend_events.connected = [&] {
    std::thread benchmark([&] {
      delegate.progress(0.0f);
      delegate.benchmark_start(nullptr);
      delegate.section_start(1, "AI");
      delegate.task_start(7);
      delegate.workload_start(1111, "Image classification (SP)");
      timer.start();
      timer.stop();
      delegate.workload_finish(nullptr);
      delegate.task_finish();
      delegate.progress(0.5f);
      // 0.9999 times 1000 in single precision falls just below 1000 and is truncated, so this
      // frame carries 999.
      delegate.progress(0.9999f);
      delegate.error("A", "bc");
      delegate.section_finish();
      delegate.progress(1.0f);
      delegate.benchmark_finish(nullptr);
    });
    benchmark.join();
    backend.shutdown();
  };
  // The desktop side closes when the backend shuts the pipe; this ends its loop so join can
  // return.
  desktop_events.disconnected = [&](int) { desktop.close(); };
  test_support::LoopThread desktop_loop(desktop), backend_loop(backend);
  EXPECT_EQ(backend_loop.join(), 0);
  EXPECT_EQ(desktop_loop.join(), 0);

  // Only payloads are listed: the error keeps both int32 length prefixes, while events without
  // data have empty payloads.
  const Frames expected = {
      {kProgressMessage, int32_bytes(0)},
      {kBenchmarkStartMessage, ""},
      {kSectionStartMessage, int32_bytes(1)},
      {kTaskStartMessage, int32_bytes(7)},
      {kWorkloadStartMessage, int32_bytes(1111)},
      {kReferenceTimerStartMessage, ""},
      {kReferenceTimerStopMessage, ""},
      {kWorkloadFinishMessage, ""},
      {kTaskFinishMessage, ""},
      {kProgressMessage, int32_bytes(500)},
      {kProgressMessage, int32_bytes(999)},
      {kErrorMessage, "\x01\0\0\0A\x02\0\0\0bc"s},
      {kSectionFinishMessage, ""},
      {kProgressMessage, int32_bytes(1000)},
      {kBenchmarkFinishMessage, ""},
  };
  EXPECT_EQ(desktop_events.frames, expected);
  // The timer reads no clock of its own.
  EXPECT_EQ(timer.elapsed(), 0.0);
  EXPECT_EQ(timer.kind(), 2);
}

}  // namespace
}  // namespace tarvo

/*
 * Tests BackendDriver by running it against a scripted fake backend process and against the real
 * backend program, while a delegate records every event as one line of text. Each fake script is a
 * list of steps such as connect, send, sleep, wait-cancel, kill and exit. The send steps are built
 * by encoding real message objects with BackendMessage::encode and writing their payload as hex,
 * so the fake emits the same bytes the backend would. The tests then compare the recorded lines,
 * the returned document, the cancel and failure flags, and the packed code that
 * BackendDriver::state_code derives from the driver's state.
 */
#include "tarvo/backend/backend_driver.h"

#include <signal.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/gadget/architecture.h"
#include "base/platform_directory.h"
#include "base/process.h"
#include "base/uv_error.h"
#include "tarvo/backend/backend_message.h"
#include "tarvo/benchmark_delegate.h"
#include "tarvo/benchmark_settings.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/report_fixtures.h"
#include "tarvo/document/section_node.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using Doc = base::ScopedRef<BenchmarkDocument>;

// Every event as one line of text.
class RecordingDelegate : public BenchmarkDelegate {
 public:
  // Progress arrives on the wire as thousandths; the line shows the float the driver hands on, so
  // 500 on the wire is recorded as "progress 0.5".
  void progress(float fraction) override { add(fmt::format("progress {}", fraction)); }
  void error(const std::string& title, const std::string& message) override {
    add("error " + title + ": " + message);
  }
  // A null document is recorded as plain "start", so tests can tell whether the driver passed one.
  void benchmark_start(BenchmarkDocument* document) override { add(document ? "start document" : "start"); }
  void benchmark_finish(BenchmarkDocument* document) override {
    add(document ? "finish document" : "finish");
  }
  void task_start(int32_t task_id) override { add(fmt::format("task {}", task_id)); }
  void task_finish() override { add("task finish"); }
  void section_start(int32_t id, const std::string& name) override {
    add(fmt::format("section {} {}", id, name));
  }
  void section_finish() override { add("section finish"); }
  void workload_start(int32_t id, const std::string& name) override {
    add(fmt::format("workload {} {}", id, name));
  }
  void workload_finish(WorkloadNode* node) override {
    add(node ? "workload finish node" : "workload finish");
  }

  // Called after the event is stored, so a test can react at a chosen point in the run, for
  // instance by cancelling it.
  std::function<void(const std::string&)> on_event;
  std::vector<std::string> events;

 private:
  void add(const std::string& event) {
    events.push_back(event);
    if (on_event) on_event(event);
  }
};

// Two lowercase hex digits per byte, in order: the bytes 0x04 0xF4 give "04f4".
std::string hex(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) text += fmt::format("{:02x}", c);
  return text;
}

// "send TYPE HEX" of a message as the real backend encodes it.
std::string send(const BackendMessage& message) {
  // Only the payload bytes are copied out of the frame; the message type goes into the line
  // separately as a decimal number.
  std::unique_ptr<base::ipc::Message> frame = BackendMessage::encode(message);
  return fmt::format("send {} {}", message.message_type(),
                     hex(std::string(frame->payload(), frame->payload_size())));
}

ProgressMessage progress(int32_t value) {
  ProgressMessage message;
  message.progress = value;
  return message;
}

// One template serves the three start messages that carry an id; if constexpr picks that type's id
// field, and any other type comes back with its defaults.
template <typename T>
T with_id(int32_t id) {
  T message;
  if constexpr (std::is_same_v<T, SectionStartMessage>) message.section_id = id;
  if constexpr (std::is_same_v<T, WorkloadStartMessage>) message.workload_id = id;
  if constexpr (std::is_same_v<T, TaskStartMessage>) message.task_id = id;
  return message;
}

class BackendDriverTest : public ::testing::Test {
 protected:
  // Loaded once for the whole suite; the expected events carry section and workload names that the
  // messages themselves do not hold.
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }

  // The fake backend playing `steps`.
  base::Process fake(const std::vector<std::string>& steps) {
    std::string script;
    for (const std::string& step : steps) script += step + "\n";
    // Each call writes a new script file numbered by scripts_, so several fakes in one test never
    // share a file.
    base::Process process(ORVALIS_FAKE_BACKEND);
    process.add_argument("--script", dir_.write(fmt::format("script{}.txt", scripts_++), script));
    return process;
  }

  // "send-file 11 PATH" of a document message carrying `document`.
  std::string send_document(const BenchmarkDocument& document) {
    BenchmarkDocumentMessage message;
    // The document goes through its binary form and is encoded like any other message; the whole
    // payload is written to a file whose contents the fake sends as type 11.
    message.document = document.binary();
    std::unique_ptr<base::ipc::Message> frame = BackendMessage::encode(message);
    return "send-file 11 " + dir_.write(fmt::format("document{}", files_++),
                                        std::string(frame->payload(), frame->payload_size()));
  }

  // Holds the scripts, the document payloads and the program directory used by one test.
  test_support::TempDir dir_;
  int scripts_ = 0;
  int files_ = 0;
};

// The byte above the lowest follows the workload id's low byte: 1111 is 0x457, which gives 57, and
// 1213 is 0x4BD, which gives bd.
TEST_F(BackendDriverTest, StateCodes) {
  BackendDriver::State state;
  EXPECT_EQ(BackendDriver::state_code(state), 0x0F00FF0Fu);
  state.section_id = 1;
  state.workload_id = 1111;
  state.workload_finished = true;
  EXPECT_EQ(BackendDriver::state_code(state), 0x2F005701u);
  state.workload_id = 1213;
  state.section_finished = state.benchmark_finished = true;
  EXPECT_EQ(BackendDriver::state_code(state), 0xEF00BD01u);
  state.task_finished = true;
  state.task_id = 0x12;
  EXPECT_EQ(fmt::format("0x{:08x}", BackendDriver::state_code(state)), "0xf200bd01");
}

TEST_F(BackendDriverTest, BackendProgramAndArguments) {
  const std::string program_directory = base::platform_directory(base::kProgramDirectory);
  // Points the program directory at the empty temporary directory, so backend_path finds only the
  // files the test writes there.
  base::set_platform_directory(base::kProgramDirectory, dir_.path());
  // No program file exists for this architecture, so the path comes back empty.
  EXPECT_EQ(backend_path(gadget::kArchitectureAVX2), "");
  // An empty file under the native program name is enough for backend_path to find it.
  const std::string native = dir_.write(gadget::backend_program_name(gadget::kArchitectureNative), "");
  EXPECT_EQ(backend_path(gadget::kArchitectureNative), native);

  BenchmarkSettings defaults;
  base::Process process = BackendDriver::backend_process(defaults);
  EXPECT_EQ(process.program, native);
  // Default settings add no framework, backend or device option; only the backend mode, the ai
  // flag and an iteration count of 0 are passed.
  EXPECT_EQ(process.arguments, (std::vector<std::string>{"--backend", "--ai", "--iterations", "0"}));

  BenchmarkSettings chosen;
  chosen.framework_id = 3;
  chosen.backend_id = 5;
  chosen.device_index = 0;
  // Each chosen id adds its option with the number as text, ahead of the iterations option; a
  // device index of 0 is still passed.
  EXPECT_EQ(BackendDriver::backend_process(chosen).arguments,
            (std::vector<std::string>{"--backend", "--ai", "--ai-framework", "3", "--ai-backend", "5",
                                      "--ai-device", "0", "--iterations", "0"}));
  // Restored here so that later tests see the usual program directory.
  base::set_platform_directory(base::kProgramDirectory, program_directory);

  // A backend that is not there cannot be started.
  BackendDriver driver(nullptr);
  // run spawns exactly the program it is given, so a missing file fails at spawn with a
  // UVException that names the failed call.
  try {
    static_cast<void>(driver.run(base::Process(dir_.file("tarvo_missing"))));
    ADD_FAILURE() << "started a missing backend";
  } catch (const base::UVException& error) {
    EXPECT_NE(std::string(error.what()).find("uv_spawn(channel_.loop(), process, &options)"),
              std::string::npos)
        << error.what();
  }
}

TEST_F(BackendDriverTest, PipeThatCannotBeBoundFailsTheConstructor) {
  const std::string temporary = base::platform_directory(base::kTemporaryDirectory);
  // The driver makes its pipe under the temporary directory, and a 120-character directory name
  // gives a pipe path that cannot be bound, so the constructor throws.
  base::set_platform_directory(base::kTemporaryDirectory, dir_.file(std::string(120, 'd')));
  EXPECT_THROW(BackendDriver driver(nullptr), base::UVException);
  base::set_platform_directory(base::kTemporaryDirectory, temporary);
}

TEST_F(BackendDriverTest, EventsReachTheDelegateInOrderAndTheDocumentIsReturned) {
  Doc sent = testing::report_fixture();
  Doc other = testing::document_with_metrics({});
  ErrorMessage error;
  error.title = "Title";
  error.message = "Message";
  RecordingDelegate delegate;
  BackendDriver driver(&delegate);
  // The script mixes events with messages the driver must pass over: types 12, 13, 0 and the
  // unknown 99 leave no event, and a task start with an empty payload keeps its default id of -1.
  base::ScopedRef<BenchmarkDocument> document(driver.run(fake({
      "connect",
      send(progress(0)),
      send(BenchmarkStartMessage()),
      send(with_id<SectionStartMessage>(1)),
      send(with_id<WorkloadStartMessage>(1111)),
      send(WorkloadFinishMessage()),
      send(progress(500)),
      "send 5",           // a task start without its id
      "send 6 deadbeef",  // a task finish's payload is not read
      "send 12",
      "send 13",
      "send 0",
      "send 99 00",
      send(error),
      send(with_id<WorkloadStartMessage>(1213)),
      send(WorkloadFinishMessage()),
      send(SectionFinishMessage()),
      send(BenchmarkFinishMessage()),
      send_document(*sent),
      // A second document is a broken backend's: the first one stays.
      send_document(*other),
  })));
  // The names in the expected lines come from the driver, since only ids cross the pipe; the
  // events keep the order of the script.
  EXPECT_EQ(delegate.events, (std::vector<std::string>{
                                 "progress 0",
                                 "start",
                                 "section 1 AI",
                                 "workload 1111 Image Classification (SP)",
                                 "workload finish",
                                 "progress 0.5",
                                 "task -1",
                                 "task finish",
                                 "error Title: Message",
                                 "workload 1213 Text Classification (Q)",
                                 "workload finish",
                                 "section finish",
                                 "finish",
                             }));
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->genuine());
  // The returned document equals the first one sent, compared through its JSON.
  EXPECT_EQ(document->json(), sent->json());
  EXPECT_FALSE(driver.cancelled());
  EXPECT_FALSE(driver.failure_reported());  // the backend's own error event is not the driver's
  // Every finish flag is set, and the workload byte is bd, the low byte of the last workload id
  // 1213.
  EXPECT_EQ(fmt::format("0x{:08x}", BackendDriver::state_code(driver.state())), "0xff00bd01");
}

TEST_F(BackendDriverTest, CancelBeforeAndAfterTheConnection) {
  // Before run(): the cancel waits for the connection. The fake answers a
  // cancel with a progress event, and exits with 3 when none comes.
  {
    RecordingDelegate delegate;
    BackendDriver driver(&delegate);
    driver.cancel();
    EXPECT_TRUE(driver.cancelled());
    // The fake sleeps 200 ms before it connects, so the earlier cancel has to be held until the
    // connection exists; the reply progress of 1 arrives as 0.001.
    EXPECT_EQ(driver.run(fake({"sleep 200", "connect", "wait-cancel 20000", send(progress(1))})), nullptr);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"progress 0.001"}));
  }
  // From another thread while the run goes; a cancelled run that ends
  // without a document is no error.
  {
    RecordingDelegate delegate;
    BackendDriver driver(&delegate);
    std::promise<void> started;
    // The promise is fulfilled at the start event, so the other thread cancels only once the run
    // is under way.
    delegate.on_event = [&started](const std::string& event) {
      if (event == "start") started.set_value();
    };
    std::thread canceller([&driver, &started] {
      started.get_future().wait();
      driver.cancel();
    });
    // The fake waits for the cancel, answers with progress and exits with code 1; because the run
    // was cancelled, that exit adds no error event.
    EXPECT_EQ(driver.run(fake({"connect", send(BenchmarkStartMessage()), "wait-cancel 20000",
                               send(progress(2)), "exit 1"})),
              nullptr);
    canceller.join();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "progress 0.002"}));
  }
}

TEST_F(BackendDriverTest, BackendsThatFailAreReportedAndReaped) {
  const std::string title = "error AI Benchmark Error: ";
  Doc good = testing::document_with_metrics({});
  // what names the case in failure output, steps is the fake's script and error is the text the
  // driver reports after the fixed title.
  struct Case {
    std::string what;
    std::vector<std::string> steps;
    std::string error;
  };
  // The expected texts tell the endings apart: a signal, an exit code, an unreadable frame, a
  // missed connection and an unreadable document.
  const Case cases[] = {
      {"killed mid-run",
       {"connect", send(BenchmarkStartMessage()), "kill"},
       fmt::format("The benchmark backend was ended by signal {} before it sent a result.", SIGKILL)},
      {"exits early",
       {"connect", "exit 4"},
       "The benchmark backend ended before it sent a result (exit code 4)."},
      {"exits without connecting",
       {"exit 0"},
       "The benchmark backend ended before it sent a result (exit code 0)."},
      {"oversized frame, then hangs",
       {"connect", send(BenchmarkStartMessage()), "oversized", "sleep 60000"},
       "The benchmark backend sent a message that could not be read and was stopped."},
      {"never connects",
       {"sleep 60000"},
       "The benchmark backend did not connect within 1 s and was stopped."},
      {"a document that does not decode",
       {"connect", send(BenchmarkStartMessage()), "send 11 0400000061626364"},
       "The benchmark backend sent a result that could not be read."},
      // What follows the failure is dropped: neither the good document nor
      // the finish event turns the failed run into one with a result.
      {"a good document after one that does not decode",
       {"connect", send(BenchmarkStartMessage()), "send 11 0400000061626364", send_document(*good),
        send(BenchmarkFinishMessage())},
       "The benchmark backend sent a result that could not be read."},
  };
  for (const Case& c : cases) {
    RecordingDelegate delegate;
    BackendDriver driver(&delegate);
    // Only the backend that never connects waits out the connection limit;
    // the others end by themselves, and a slow start on a busy machine must
    // not turn their ending into a missed connection.
    const bool never_connects = c.what == "never connects";
    // The first limit is the connection wait in milliseconds; 1000 gives the "within 1 s" text of
    // the never-connects case.
    driver.set_time_limits(never_connects ? 1000 : 60000, 2000);
    EXPECT_EQ(driver.run(fake(c.steps)), nullptr) << c.what;
    EXPECT_TRUE(driver.failure_reported()) << c.what;
    ASSERT_FALSE(delegate.events.empty()) << c.what;
    // The error is always the last event, so in the last case the finish message sent after the
    // failure never reaches the delegate.
    EXPECT_EQ(delegate.events.back(), title + c.error) << c.what;
    // Exactly one error event is reported per failed run, however the backend ended.
    EXPECT_EQ(std::count_if(delegate.events.begin(), delegate.events.end(),
                            [](const std::string& event) { return event.rfind("error", 0) == 0; }),
              1)
        << c.what;
  }
}

// The real backend (tarvo_x86_64 beside the tests) on a short run: two quick
// workloads, one iteration each, no gap and no minimum run time.
class RealBackendTest : public BackendDriverTest {
 protected:
  // The two workloads passed to --workload; kLastWorkload also appears in the expected state code.
  static constexpr int kFirstWorkload = 1111;
  static constexpr int kLastWorkload = 1211;

  // Starts from default settings, as the driver would, with one iteration, then adds options that
  // remove the gap between workloads and the minimum run time.
  static base::Process short_run() {
    BenchmarkSettings settings;
    settings.iterations = 1;
    base::Process process = BackendDriver::backend_process(settings);
    process.add_argument("--workload-gap", "0");
    process.add_argument("--workload-minimum-runtime", "0");
    process.add_argument("--workload", fmt::format("{},{}", kFirstWorkload, kLastWorkload));
    return process;
  }

  // The events with progress values left out, and the values apart.
  static std::vector<std::string> without_values(const std::vector<std::string>& events,
                                                 std::vector<float>* values = nullptr) {
    std::vector<std::string> kinds;
    for (const std::string& event : events) {
      if (event.rfind("progress ", 0) == 0) {
        // Nine characters is the length of "progress ", so the rest of the line is the number;
        // values are collected only when a vector is given.
        if (values) values->push_back(std::stof(event.substr(9)));
        kinds.push_back("progress");
      } else {
        kinds.push_back(event);
      }
    }
    return kinds;
  }
};

TEST_F(RealBackendTest, AShortRunEndsWithItsDocument) {
  RecordingDelegate delegate;
  BackendDriver driver(&delegate);
  base::ScopedRef<BenchmarkDocument> document(driver.run(short_run()));
  std::vector<float> progress;
  // One progress event comes before the start and one after each workload finish.
  EXPECT_EQ(without_values(delegate.events, &progress), (std::vector<std::string>{
                                                            "progress",
                                                            "start",
                                                            "workload 1111 Image Classification (SP)",
                                                            "workload finish",
                                                            "progress",
                                                            "workload 1211 Text Classification (SP)",
                                                            "workload finish",
                                                            "progress",
                                                            "finish",
                                                        }));
  // Progress starts at 0, rises after each workload and stays below 1 even after the last one.
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[0], 0.0f);
  EXPECT_GT(progress[1], 0.0f);
  EXPECT_GT(progress[2], progress[1]);
  EXPECT_LT(progress[2], 1.0f);

  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->genuine());
  ASSERT_EQ(document->sections().size(), 1u);
  // Both workloads land in the single section of the returned document.
  EXPECT_EQ(static_cast<const SectionNode*>(document->sections()[0])->workloads().size(), 2u);
  EXPECT_FALSE(driver.cancelled());
  // The benchmark and its last workload finished; no section or task
  // events cross the pipe.
  EXPECT_EQ(fmt::format("0x{:08x}", BackendDriver::state_code(driver.state())),
            fmt::format("0xaf00{:02x}0f", kLastWorkload & 0xFF));
}

TEST_F(RealBackendTest, ACancelStopsTheRunBeforeOrAfterTheConnection) {
  // Shared by both runs: a cancelled run ends with the finish event, never reaches the second
  // workload and reports no error.
  auto check_cancelled_run = [](const RecordingDelegate& delegate) {
    const std::vector<std::string> kinds = without_values(delegate.events);
    ASSERT_FALSE(kinds.empty());
    // The workload that runs when the cancel is seen ends; nothing follows
    // it but the benchmark's end, with no document and no error.
    EXPECT_EQ(kinds.back(), "finish");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "workload 1211 Text Classification (SP)"), 0);
    EXPECT_EQ(std::count_if(kinds.begin(), kinds.end(),
                            [](const std::string& e) { return e.rfind("error", 0) == 0; }),
              0);
  };
  {
    SCOPED_TRACE("before the backend has connected");
    RecordingDelegate delegate;
    BackendDriver driver(&delegate);
    // Cancelled before run(): the backend still starts and sends its finish event, but no document
    // comes back.
    driver.cancel();
    EXPECT_EQ(driver.run(short_run()), nullptr);
    EXPECT_TRUE(driver.cancelled());
    check_cancelled_run(delegate);
  }
  {
    SCOPED_TRACE("during the first workload");
    RecordingDelegate delegate;
    BackendDriver driver(&delegate);
    delegate.on_event = [&driver](const std::string& event) {
      // The cancel is issued from inside the delegate call for the first workload's start.
      if (event.rfind("workload 1111", 0) == 0) driver.cancel();
    };
    EXPECT_EQ(driver.run(short_run()), nullptr);
    EXPECT_TRUE(driver.cancelled());
    check_cancelled_run(delegate);
    EXPECT_TRUE(driver.state().benchmark_finished);
    // The state keeps the first workload as the last one started, since the second never began.
    EXPECT_EQ(driver.state().workload_id, kFirstWorkload);
  }
}

}  // namespace
}  // namespace tarvo

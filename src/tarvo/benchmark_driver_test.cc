/*
 * Tests for the benchmark driver, the shuffle helpers and the resolution of benchmark settings.
 * The fake workloads made by fake_factory read global state: g_plan, g_factory_ids and g_driver.
 * The fixture's SetUp resets that state before each test, and a test then edits g_plan before
 * calling run. RecordingDelegate and record_pause both append to the same event list, so the order
 * of delegate callbacks and pauses can be compared as one sequence of text lines. The fixture's
 * driver is given fake_lookup and record_pause in place of the workload table and a real sleep;
 * tests that need a second run build their own driver.
 */
#include "tarvo/benchmark_driver.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/system_metric_node.h"
#include "base/refcountable.h"
#include "base/string_util.h"
#include "tarvo/benchmark_delegate.h"
#include "tarvo/console/console_output_delegate.h"
#include "tarvo/console/flags.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"
#include "tarvo/workload/workload.h"
#include "tarvo/workload_id.h"
#include "testing/english_texts.h"
#include "testing/fake_device_discovery.h"
#include "testing/virtual_machine.h"

namespace tarvo {
namespace {

// What the fake workloads of a test do, by workload id: the result their
// run returns, unless setup fails or the run throws or cancels the driver.
struct FakePlan {
  // Returned by run when neither run_throws nor cancel_in_run is set and setup succeeded.
  WorkloadResult result;
  bool setup_fails = false;
  bool run_throws = false;
  // Makes run call the driver's cancel itself, standing in for a cancel from another thread during
  // the run.
  bool cancel_in_run = false;
};

// The state the plain factory function reads; each test sets it up.
std::vector<int> g_factory_ids;
FakePlan g_plan;
// Needed only by cancel_in_run to reach the driver; set in SetUp and cleared in TearDown.
BenchmarkDriver* g_driver = nullptr;
// Holds a copy of the settings each constructed workload received, in construction order, so a
// test can inspect them after the run has returned.
std::vector<WorkloadSettings> g_seen_settings;

class FakeWorkload : public Workload {
 public:
  FakeWorkload(int section_id, int workload_id, const WorkloadSettings* settings)
      : Workload(section_id, workload_id, settings, "workload/fake/") {
    g_seen_settings.push_back(*settings);
  }

  bool setup() override { return !g_plan.setup_fails; }
  WorkloadResult run() override {
    // The exception is not caught by the driver; AWorkloadExceptionLeavesTheRun expects it to
    // leave run().
    if (g_plan.run_throws) throw std::runtime_error("the model broke");
    if (g_plan.cancel_in_run) {
      // The loop thread's cancel arriving while the run goes: the workload
      // sees the flag and ends aborted.
      g_driver->cancel();
      // The stop pointer the workload received must show the driver's cancel at once; this is how
      // a running workload notices a cancel.
      EXPECT_TRUE(settings_->stop->load());
      WorkloadResult aborted;
      // An aborted result still carries one runtime, yet the driver scores it 0, as the cancel
      // test's "workload_finish 1111 0" shows.
      aborted.runtimes = {0.1};
      aborted.work = {1};
      aborted.aborted = true;
      return aborted;
    }
    return g_plan.result;
  }
  bool run_iteration(int64_t& items) override {
    items = 1;
    return true;
  }
  double validate() override { return 1.0; }
  bool is_inference() const override { return false; }
};

std::unique_ptr<Workload> fake_factory(int section_id, int workload_id, const WorkloadSettings* settings) {
  return std::make_unique<FakeWorkload>(section_id, workload_id, settings);
}

// Only ids listed in g_factory_ids get a factory; any other id gets null, which the driver skips
// without an event (1119 in the first test).
WorkloadFactory fake_lookup(int workload_id) {
  return std::find(g_factory_ids.begin(), g_factory_ids.end(), workload_id) != g_factory_ids.end()
             ? &fake_factory
             : nullptr;
}

// Where the driver's pauses are written down, as "pause MS".
std::vector<std::string>* g_pauses = nullptr;

// g_pauses points at the delegate's event list, so pauses appear between delegate events; while it
// is null, pauses are dropped.
void record_pause(int32_t milliseconds) {
  if (g_pauses != nullptr) g_pauses->push_back("pause " + std::to_string(milliseconds));
}

// Records every event as a line of text.
class RecordingDelegate : public BenchmarkDelegate {
 public:
  void progress(float fraction) override { events.push_back("progress " + std::to_string(fraction)); }
  void benchmark_start(BenchmarkDocument* document) override {
    events.push_back("start");
    // At start the document already holds identity and metrics but must hold no sections yet.
    EXPECT_TRUE(document->sections().empty());
    started_metrics = document->metrics().size();
  }
  void benchmark_finish(BenchmarkDocument* document) override {
    events.push_back("finish");
    finished_sections = document->sections().size();
    // The document counts as sealed when it is genuine and its stored checksum equals a freshly
    // computed one; the cancel test relies on this.
    finished_genuine = document->genuine() && document->checksum_value() == document->checksum();
  }
  void workload_start(int32_t workload_id, const std::string& name) override {
    events.push_back("workload_start " + std::to_string(workload_id) + " " + name);
  }
  void workload_finish(WorkloadNode* node) override {
    events.push_back("workload_finish " + std::to_string(node->id()) + " " + std::to_string(node->score()));
  }

  std::vector<std::string> events;
  size_t started_metrics = 0;
  size_t finished_sections = 0;
  bool finished_genuine = false;
};

// Formats a fraction the way the delegate does, for example 1/31 gives "progress 0.032258", so
// expected lines match exactly.
std::string progress_text(int count, int total) {
  return "progress " + std::to_string(static_cast<float>(count) / static_cast<float>(total));
}

class BenchmarkDriverTest : public ::testing::Test {
 protected:
  // The machine's description reads the device database of the archive.
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }

  void SetUp() override {
    // Four ids have a factory; ids outside this list, such as 1119, get none.
    g_factory_ids = {1111, 1112, 1113, 1223};
    g_plan = FakePlan();
    // 200 inferences a second at full accuracy.
    g_plan.result.runtimes = {0.01, 0.005, 0.02};
    g_plan.result.work = {1, 1, 1};
    g_plan.result.accuracy = {1.0};
    g_seen_settings.clear();
    settings_ = BenchmarkSettings(flags_);
    // A gap of 0 keeps the tests that use the default pause from sleeping; fixture tests then
    // record "pause 0".
    settings_.workload_gap = 0;
    g_driver = &driver_;
    g_pauses = &delegate_.events;
  }
  void TearDown() override {
    g_driver = nullptr;
    g_pauses = nullptr;
  }

  Flags flags_;
  BenchmarkSettings settings_;
  RecordingDelegate delegate_;
  BenchmarkDriver driver_{&delegate_, &fake_lookup, &record_pause};
};

TEST_F(BenchmarkDriverTest, ReportsEveryWorkloadInOrderAndBuildsASealedDocument) {
  // A gap of 250 makes each pause visible as "pause 250" in the event list.
  settings_.workload_gap = 250;
  // 1119 has no factory: skipped without any event or pause.
  base::ScopedRef<BenchmarkDocument> document(driver_.run({1}, {1111, 1112, 1119}, settings_));
  ASSERT_TRUE(document);

  // The gap follows every workload, the last one too.
  const std::vector<std::string> expected = {
      "progress 0.000000",
      "start",
      "workload_start 1111 Image Classification (SP)",
      "workload_finish 1111 1075",
      progress_text(1, 31),
      "pause 250",
      "workload_start 1112 Image Classification (HP)",
      "workload_finish 1112 1075",
      progress_text(2, 31),
      "pause 250",
      "finish",
  };
  // Compares the whole sequence, so a missing, extra or reordered event or pause fails the test.
  EXPECT_EQ(delegate_.events, expected);

  // The run's identity and the inference metrics come before the machine's.
  EXPECT_EQ(document->framework_id(), 3);
  // Flags are left at their defaults, so these names come from the ids resolved for the settings.
  EXPECT_EQ(document->framework_name(), "ONNX");
  EXPECT_EQ(document->backend_name(), "CPU");
  EXPECT_EQ(document->device_id(), 0);
  EXPECT_FALSE(document->date().empty());
  // At least three metrics are expected: the two inference metrics 10000 and 10001 come first,
  // then the machine's metrics.
  ASSERT_GE(delegate_.started_metrics, 3u);
  EXPECT_EQ(static_cast<gadget::SystemMetricNode*>(document->metrics()[0])->id(), 10000);
  EXPECT_EQ(static_cast<gadget::SystemMetricNode*>(document->metrics()[1])->id(), 10001);
  EXPECT_EQ(document->metric_value(10001), "CPU");

  ASSERT_EQ(document->sections().size(), 1u);
  auto* section = static_cast<SectionNode*>(document->sections()[0]);
  EXPECT_EQ(section->section_name(), "AI");
  ASSERT_EQ(section->workloads().size(), 2u);
  auto* node = static_cast<WorkloadNode*>(section->workloads()[0]);
  EXPECT_EQ(node->unit(), 1);
  // With runtimes {0.01, 0.005, 0.02} the smallest is kept, and 1 / 0.005 gives the rate of 200.
  EXPECT_EQ(node->runtime(), 0.005);
  EXPECT_EQ(node->rate(), 200.0);
  EXPECT_EQ(node->runtimes(), g_plan.result.runtimes);
  // Creation is timed before the run, so the workload's clock reading cannot be earlier than the
  // factory's.
  EXPECT_GE(node->workload_clock(), node->factory_clock());
  // Scores: SP and HP 1075 each; no quantized workload ran.
  EXPECT_EQ(document->f32_score(), 1075);
  EXPECT_EQ(document->f16_score(), 1075);
  EXPECT_EQ(document->i8_score(), 0);
  // The test expects an overall score of 0 while the quantized score is 0.
  EXPECT_EQ(document->score(), 0);
  EXPECT_TRUE(document->genuine());
  EXPECT_EQ(document->checksum_value(), document->checksum());
  EXPECT_GT(document->runtime(), 0.0);
}

TEST_F(BenchmarkDriverTest, TheDeviceMetricFollowsFrameworkAndBackendUnlessTheNameIsEmpty) {
  // Restores the real machine when the scope ends, even if an ASSERT returns early from inside the
  // loop.
  struct RealMachineAfterwards {
    ~RealMachineAfterwards() { test_support::reset_machine(); }
  } real_machine_afterwards;
  // Two passes: a named processor, which must produce metric 10027, and an empty name, which must
  // not.
  for (const std::string& processor : {std::string("Test Processor 9000"), std::string()}) {
    tarvo::internal::reset_device_discovery({[processor] { return processor; },
                                             [] { return std::unique_ptr<OpenVINOProbe>(); },
                                             [] { return std::vector<AdapterDescription>(); }});
    // A fresh driver for each pass, because a driver's cancel flag is never cleared and a driver
    // serves one run.
    BenchmarkDriver driver(&delegate_, &fake_lookup, &record_pause);
    base::ScopedRef<BenchmarkDocument> document(driver.run({1}, {1111}, settings_));
    std::vector<int32_t> ids;
    for (base::Node* metric : document->metrics())
      ids.push_back(static_cast<gadget::SystemMetricNode*>(metric)->id());
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[0], 10000);
    EXPECT_EQ(ids[1], 10001);
    if (processor.empty()) {
      EXPECT_EQ(std::count(ids.begin(), ids.end(), 10027), 0);
    } else {
      EXPECT_EQ(ids[2], 10027);
      EXPECT_EQ(document->metric_value(10027), processor);
      EXPECT_EQ(std::count(ids.begin(), ids.end(), 10027), 1);
    }
  }
}

TEST_F(BenchmarkDriverTest, WorkloadsGetTheResolvedSettingsAndTheCancelFlag) {
  // An iteration count of 0 and a minimum runtime of -1 must be replaced by the defaults 5 and
  // 1000 in what the workload sees.
  settings_.iterations = 0;
  settings_.workload_minimum_runtime = -1;
  settings_.model_path = "model.onnx";
  base::ScopedRef<BenchmarkDocument> document(driver_.run({1}, {1111}, settings_));
  ASSERT_EQ(g_seen_settings.size(), 1u);
  const WorkloadSettings& seen = g_seen_settings[0];
  EXPECT_EQ(seen.iterations, 5u);
  EXPECT_EQ(seen.minimum_runtime, 1000.0);
  EXPECT_EQ(seen.workload_gap, 0);
  EXPECT_EQ(seen.framework_id, 3);
  EXPECT_EQ(seen.backend_id, 1);
  EXPECT_EQ(seen.device_index, 0);
  EXPECT_EQ(seen.model_path, "model.onnx");
  EXPECT_GE(seen.cores, 1);
  // The driver fills in the stop pointer; make_workload_settings alone leaves it null, as the
  // settings test checks.
  EXPECT_NE(seen.stop, nullptr);
}

TEST_F(BenchmarkDriverTest, OrderRunsForwardReverseOrShuffled) {
  // Each order gets its own driver with the default pause; the fixture's gap of 0 keeps that pause
  // from sleeping.
  auto run_order = [this](int32_t order) {
    delegate_.events.clear();
    BenchmarkDriver driver(&delegate_, &fake_lookup);
    settings_.workload_order = order;
    base::ScopedRef<BenchmarkDocument> document(driver.run({1}, {1111, 1112, 1113, 1223}, settings_));
    std::vector<int> ids;
    for (base::Node* node : static_cast<SectionNode*>(document->sections()[0])->workloads())
      ids.push_back(static_cast<WorkloadNode*>(node)->id());
    return ids;
  };
  EXPECT_EQ(run_order(0), (std::vector<int>{1111, 1112, 1113, 1223}));
  EXPECT_EQ(run_order(1), (std::vector<int>{1223, 1113, 1112, 1111}));
  // Shuffled by an mt19937 seeded with the calendar clock's seconds, read
  // when the section starts: between the two readings here.
  auto shuffled_at = [](std::time_t seconds) {
    std::mt19937 engine(static_cast<uint32_t>(seconds));
    return shuffle_workloads({1111, 1112, 1113, 1223}, [&engine] { return static_cast<uint32_t>(engine()); });
  };
  const std::time_t before = std::time(nullptr);
  const std::vector<int> shuffled = run_order(2);
  const std::time_t after = std::time(nullptr);
  // The seconds may tick over between the two clock readings, so a shuffle seeded with either
  // reading is accepted.
  EXPECT_TRUE(shuffled == shuffled_at(before) || shuffled == shuffled_at(after))
      << shuffled[0] << " " << shuffled[1] << " " << shuffled[2] << " " << shuffled[3];
}

TEST(ShuffleTest, DrawsUniformlyAndRedrawsWhereTheModuloWouldFavourLowValues) {
  // For the second case, k = 3 and m / k = 1431655765; r = 0xfffffffe gives r / k = 1431655764,
  // which is smaller, so r is kept and r mod 3 = 2.
  struct Case {
    const char* what;
    uint32_t last;
    std::vector<uint32_t> outputs;
    uint32_t expected;
    size_t draws;
  } cases[] = {
      {"r mod k", 3, {10}, 2, 1},
      {"the largest r below the last full block of k", 2, {0xfffffffeu}, 2, 1},
      // k = 3 divides m: r = m starts a block that is not full.
      {"r = m drawn again for k = 3", 2, {0xffffffffu, 7}, 1, 2},
      // k = 2: m mod k = k - 1, so every output counts.
      {"r = m kept for k = 2", 1, {0xffffffffu}, 1, 1},
      // k = 5 divides m too: r = m is drawn again, here twice.
      {"the block that is not full, k = 5", 4, {0xffffffffu, 0xffffffffu, 12}, 2, 3},
  };
  for (const Case& c : cases) {
    size_t drawn = 0;
    // at() throws when draw_index asks for more outputs than a case supplies, and drawn counts the
    // draws so that too few draws fail as well.
    auto next = [&] { return c.outputs.at(drawn++); };
    EXPECT_EQ(draw_index(next, c.last), c.expected) << c.what;
    EXPECT_EQ(drawn, c.draws) << c.what;
  }
}

TEST(ShuffleTest, SwapsEachEntryFromTheSecondOnWithADrawFromTheFront) {
  auto from = [](std::vector<uint32_t> outputs) {
    // Replays the given outputs in order; any draw beyond them throws, so the tests catch extra
    // draws.
    return [outputs, n = size_t{0}]() mutable { return outputs.at(n++); };
  };
  const std::vector<int> ids = {1, 2, 3, 4};
  // j = 0 each time: 1 <-> 2, then 3 <-> front, then 4 <-> front.
  EXPECT_EQ(shuffle_workloads(ids, from({0, 0, 0})), (std::vector<int>{4, 1, 2, 3}));
  // j = i each time: nothing moves.
  EXPECT_EQ(shuffle_workloads(ids, from({1, 2, 3})), ids);
  // j = 0, 1 (4 mod 3), 2 (6 mod 4).
  EXPECT_EQ(shuffle_workloads(ids, from({0, 4, 6})), (std::vector<int>{2, 3, 4, 1}));
  // An empty list or a single entry needs no draw; from({}) would throw on any draw.
  EXPECT_EQ(shuffle_workloads({}, from({})), std::vector<int>{});
  EXPECT_EQ(shuffle_workloads({9}, from({})), std::vector<int>{9});
}

TEST_F(BenchmarkDriverTest, FailedSetupKeepsOnlyNameIdAndUnit) {
  // Every fake workload's setup fails, so each one keeps only a bare node.
  g_plan.setup_fails = true;
  base::ScopedRef<BenchmarkDocument> document(driver_.run({1}, {1111, 1113}, settings_));
  ASSERT_TRUE(document);
  auto* node = static_cast<WorkloadNode*>(static_cast<SectionNode*>(document->sections()[0])->workloads()[0]);
  EXPECT_EQ(node->workload_name(), "Image Classification (SP)");
  EXPECT_EQ(node->unit(), 1);
  EXPECT_EQ(node->score(), 0);
  EXPECT_TRUE(node->runtimes().empty());
  // The bare node has no factory time either, since only name, id and unit are filled in.
  EXPECT_EQ(node->factory_runtime(), 0.0);
  // An aborted workload counts as 1 in its precision's mean.
  EXPECT_EQ(document->f32_score(), 1);
  // The i8 score is also 1, so 1113 is counted in the quantized mean as an aborted workload.
  EXPECT_EQ(document->i8_score(), 1);
  EXPECT_EQ(delegate_.events.back(), "finish");
}

TEST_F(BenchmarkDriverTest, CancelDuringARunEndsAfterThatWorkloadWithoutADocument) {
  g_plan.cancel_in_run = true;
  // With a gap of 250, any pause after the cancelled workload would show up as "pause 250" in the
  // events.
  settings_.workload_gap = 250;
  base::ScopedRef<BenchmarkDocument> document = driver_.run({1}, {1111, 1112, 1113}, settings_);
  // After a cancel the driver releases the document it built and returns null.
  EXPECT_EQ(document, nullptr);
  EXPECT_TRUE(driver_.cancelled());
  // No pause after the cancelled workload.
  const std::vector<std::string> expected = {
      "progress 0.000000",
      "start",
      "workload_start 1111 Image Classification (SP)",
      "workload_finish 1111 0",
      progress_text(1, 31),
      "finish",
  };
  EXPECT_EQ(delegate_.events, expected);
  // benchmark_finish still saw the complete, sealed document.
  EXPECT_EQ(delegate_.finished_sections, 1u);
  EXPECT_TRUE(delegate_.finished_genuine);
}

TEST_F(BenchmarkDriverTest, AWorkloadExceptionLeavesTheRun) {
  g_plan.run_throws = true;
  // The cast discards the nodiscard result, which is never produced because run throws.
  EXPECT_THROW(static_cast<void>(driver_.run({1}, {1111}, settings_)), std::runtime_error);
  // Nothing follows workload_start: no workload_finish, no progress and no benchmark_finish once a
  // workload throws.
  EXPECT_EQ(delegate_.events.back(), "workload_start 1111 Image Classification (SP)");
}

// The lines of `text` that hold a value nobody should see: a row without a
// value (the label's padding is all that is left), a value that ends in
// blanks, or a clock of 0.
std::vector<std::string> empty_looking_lines(const std::string& text) {
  std::vector<std::string> lines;
  // A line ending in a blank also catches a row whose value is empty, because only the label's
  // padding is left.
  for (const std::string& line : base::split(text, '\n')) {
    if (line.ends_with(' ') || line.find(" 0 MHz") != std::string::npos ||
        line.find(" 0.00 Hz") != std::string::npos)
      lines.push_back(line);
  }
  return lines;
}

// A run on a virtual machine (no DMI data, no cpufreq, a processor that pads
// its brand): the saved document holds the machine's answers as they are,
// and the console, the text report and the HTML report show none of its
// empty-looking values.
TEST_F(BenchmarkDriverTest, AVirtualMachineIsStoredAsItAnswersAndShownWithoutEmptyRows) {
  // The console and the reports need the English label texts.
  test_support::load_english_texts();
  test_support::VirtualMachine vm;
  using test_support::VirtualMachine;
  std::ostringstream console;
  ConsoleOutputDelegate console_delegate(console);
  BenchmarkDriver driver(&console_delegate, &fake_lookup, &record_pause);
  base::ScopedRef<BenchmarkDocument> run(driver.run({1}, {1111}, settings_));
  ASSERT_TRUE(run);

  // Saved and read back, as --save and --load do.
  base::ScopedRef<BenchmarkDocument> document = BenchmarkDocument::from_json(run->json());
  ASSERT_TRUE(document);
  // Each metric must be stored exactly as the machine answered, including "0 MHz" minimum and
  // maximum frequencies that the output must then hide.
  struct Stored {
    int32_t id;
    std::string value;
    int64_t ivalue;
  } stored[] = {
      {gadget::kMetricModel, "Unknown", 0},
      {gadget::kMetricMotherboard, "Unknown", 0},
      {gadget::kMetricProcessorName, VirtualMachine::kBrand, 0},
      {gadget::kMetricInferenceDevice, VirtualMachine::kBrand, 0},
      {gadget::kMetricProcessorFrequency, "2.10 GHz", 2'100'000'000},
      {gadget::kMetricCpuFrequencyMhz, "2100 MHz", 2100},
      {gadget::kMetricCpuMinimumFrequency, "0 MHz", 0},
      {gadget::kMetricCpuMaximumFrequency, "0 MHz", 0},
  };
  for (const Stored& metric : stored) {
    ASSERT_NE(document->find_metric(metric.id), nullptr) << metric.id;
    EXPECT_EQ(document->metric_value(metric.id), metric.value) << metric.id;
    EXPECT_EQ(document->metric_ivalue(metric.id), metric.ivalue) << metric.id;
  }
  EXPECT_EQ(document->device_name(), VirtualMachine::kBrand);

  // The console's lines: the system block, the workload and the summary.
  const std::string name_row = base::pad("Name", 30, true) + VirtualMachine::kShownName + "\n";
  const std::string model_row = base::pad("Model", 30, true) + "Unknown\n";
  const std::string board_row = base::pad("Motherboard", 30, true) + "Unknown\n";
  // The console output and the document's text report must pass the same checks.
  for (const std::string& text : {console.str(), document->text()}) {
    EXPECT_EQ(empty_looking_lines(text), std::vector<std::string>{}) << text;
    EXPECT_NE(text.find(name_row), std::string::npos) << text;
    EXPECT_NE(text.find(model_row), std::string::npos) << text;
    EXPECT_NE(text.find(board_row), std::string::npos) << text;
    // The maximum frequency is stored as 0 MHz, so its row must be left out rather than shown.
    EXPECT_EQ(text.find(base::pad("Maximum Frequency", 30, true)), std::string::npos) << text;
  }

  const std::string html = document->html();
  // Captures each table row's label and value from the HTML report.
  static const std::regex row("<th scope=\"row\">([^<]*)</th><td>([^<]*)</td>");
  std::vector<std::string> rows;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), row); it != std::sregex_iterator(); ++it) {
    const std::string value = (*it)[2];
    // A value must already equal its shown_text form, so no raw padded value reaches the HTML.
    EXPECT_EQ(value, gadget::shown_text(value)) << (*it)[1];
    EXPECT_FALSE(value.empty()) << (*it)[1];
    EXPECT_NE(value, "0 MHz") << (*it)[1];
    rows.push_back(std::string((*it)[1]) + "=" + value);
  }
  for (const char* expected :
       {"AI Device=QEMU Virtual CPU version 2.5+", "Model=Unknown", "Motherboard=Unknown",
        "Name=QEMU Virtual CPU version 2.5+", "Base Frequency=2.10 GHz"}) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), expected), rows.end()) << expected;
  }
}

TEST(BenchmarkSettingsTest, ResolvesDefaultsAndKeepsChoices) {
  // This test sits outside the fixture, so it loads the archive itself.
  base::AssetManager::instance().load_archive("tarvo.vlix");
  Flags flags;
  flags.iterations = 7;
  flags.workload_order = 2;
  flags.workload_gap = 0;
  flags.model_path = "m.onnx";
  BenchmarkSettings settings(flags);
  EXPECT_EQ(settings.architecture, 0);
  EXPECT_EQ(settings.framework_id, 3);
  EXPECT_EQ(settings.backend_id, 1);
  EXPECT_EQ(settings.device_index, 0);
  EXPECT_EQ(settings.iterations, 7u);
  EXPECT_EQ(settings.workload_order, 2);
  // BenchmarkSettings keeps -1 as given; only the WorkloadSettings built from it turn this into
  // 1000.
  EXPECT_EQ(settings.workload_minimum_runtime, -1);
  EXPECT_EQ(settings.model_path, "m.onnx");

  WorkloadSettings workload = make_workload_settings(settings);
  EXPECT_EQ(workload.iterations, 7u);
  EXPECT_EQ(workload.workload_gap, 0);
  EXPECT_EQ(workload.minimum_runtime, 1000.0);
  // make_workload_settings leaves stop null; the driver sets the pointer before workloads receive
  // the settings.
  EXPECT_EQ(workload.stop, nullptr);

  // A desktop record with negative times gets the defaults; ids are
  // resolved once more.
  BenchmarkSettings desktop;
  desktop.workload_gap = -5;
  desktop.workload_minimum_runtime = -5;
  workload = make_workload_settings(desktop);
  // A negative gap is replaced by the default 1000, while 0 is kept as it is, as the fixture
  // relies on.
  EXPECT_EQ(workload.workload_gap, 1000);
  EXPECT_EQ(workload.minimum_runtime, 1000.0);
  EXPECT_EQ(workload.framework_id, 3);
  EXPECT_EQ(workload.device_index, 0);

  // A pair without devices throws the catalogue's check.
  flags.framework_id = 4;
  EXPECT_THROW(BenchmarkSettings{flags}, std::exception);
}

}  // namespace
}  // namespace tarvo

/*
 * Checks the benchmark progress dialog by driving it with a fake driver and a fake task dialog
 * host instead of a real window. Each run function gets the fake driver, reports progress,
 * workload starts, errors or a wait for cancel through driver->delegate, then returns a document
 * or throws. The host records the range, bar positions, texts and closing result that the dialog
 * sets. The fixture runs before each test: it loads the archive, marks the calling thread as the
 * UI thread and resets the driver's static construction switch, which one test sets and would
 * otherwise carry into later tests.
 */
#include "tarvo/windows/benchmark_progress_dialog.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "testing/fake_benchmark_driver.h"
#include "testing/fake_dialogs.h"
#include "testing/fake_task_dialog_host.h"

namespace tarvo {
namespace {

using ui::TaskDialogNotification;

using FakeDriver = test_support::FakeBenchmarkDriver;
using Dialog = BasicBenchmarkProgressDialog<FakeDriver>;

// The task dialog window of a progress dialog.
class FakeHost : public test_support::FakeTaskDialogHost {
 public:
  // The host copies the dialog's config when it is built, so the dialog must exist first.
  explicit FakeHost(Dialog& dialog) : FakeTaskDialogHost(dialog.config()) {}
};

class BenchmarkProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::AssetManager::instance().load_archive("tarvo.vlix");
    ui::set_ui_thread();
    // Static, so it would still be true after the failure cases that set it.
    FakeDriver::fail_construction = false;
  }
};

// Expects fractions mapped to 0..1000 and clamped. 30/31 is about 0.9677 and must give 967, not
// 968, so the value is cut off rather than rounded. Negatives and NaN give 0, and anything above 1
// (infinity included) gives 1000.
TEST(ProgressPositionTest, FractionsBecomeThousandths) {
  const struct {
    float fraction;
    int position;
  } kCases[] = {
      {0.0f, 0},
      {0.5f, 500},
      {30.0f / 31.0f, 967},
      {1.0f, 1000},
      {-0.25f, 0},
      {1.5f, 1000},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 1000},
  };
  // Streaming the fraction names the failing case.
  for (const auto& c : kCases) EXPECT_EQ(progress_position(c.fraction), c.position) << c.fraction;
}

TEST_F(BenchmarkProgressDialogTest, ARunMovesTheBarNamesTheWorkloadAndHandsOverItsDocument) {
  BenchmarkDocument* kept = nullptr;
  {
    Dialog dialog("Running AI Benchmark", [&](FakeDriver* driver) {
      driver->delegate->progress(0.0f);
      driver->delegate->workload_start(1111, "Image Classification (SP)");
      driver->delegate->progress(0.5f);
      driver->delegate->progress(30.0f / 31.0f);
      kept = new BenchmarkDocument();
      kept->retain();  // the test's own reference, to watch the dialog's
      return base::ScopedRef<BenchmarkDocument>(kept);
    });
    EXPECT_EQ(dialog.config().window_title, "Running AI Benchmark");
    EXPECT_EQ(dialog.config().main_instruction, "Running AI Benchmark");
    EXPECT_EQ(dialog.config().common_buttons, ui::kCancelButton);
    EXPECT_EQ(dialog.config().width, 225);

    FakeHost host(dialog);
    host.open();
    // Right after creation, before the worker started the clock.
    ASSERT_FALSE(host.texts.empty());
    // No workload has started yet, so the part before the line feed is empty.
    EXPECT_EQ(host.texts[0], "\n00:00:00 elapsed");
    // Pumps the loop until the worker's result closes the dialog.
    ASSERT_TRUE(host.run_until_closed());

    EXPECT_EQ(host.result, Dialog::kRunFinishedButton);
    EXPECT_EQ(host.range, std::make_pair(0, 1000));
    // There are only three progress reports, so one of the two leading zeros is set by the dialog
    // itself.
    EXPECT_EQ(host.positions, (std::vector<int>{0, 0, 500, 967}));
    // The whole run takes under a second, and the timer refreshes only after more than 1000 ms, so
    // the clock still reads zero.
    EXPECT_EQ(host.texts.back(), "Image Classification (SP)\n00:00:00 elapsed");
    EXPECT_EQ(dialog.document(), kept);
    ASSERT_NE(dialog.driver(), nullptr);
    EXPECT_EQ(dialog.driver()->cancels, 0);
    // One reference belongs to the test and one to the dialog, until the dialog is destroyed.
    EXPECT_EQ(kept->refcount(), 2);
  }
  // The dialog gave its reference back.
  EXPECT_EQ(kept->refcount(), 1);
  kept->release();
}

TEST_F(BenchmarkProgressDialogTest, TheTimerRefreshesTheTextOnlyAfterMoreThanASecond) {
  Dialog dialog("Running AI Benchmark", [](FakeDriver*) { return base::ScopedRef<BenchmarkDocument>(); });
  FakeHost host(dialog);
  host.notify(TaskDialogNotification::kDialogConstructed, 0);
  // At exactly 1000 ms nothing changes. The refresh needs strictly more, as the 1001 case shows,
  // and it is reported with kResultFalse.
  EXPECT_EQ(host.notify(TaskDialogNotification::kTimer, 1000), ui::kResultOk);
  EXPECT_TRUE(host.texts.empty());
  EXPECT_EQ(host.notify(TaskDialogNotification::kTimer, 1001), ui::kResultFalse);
  EXPECT_EQ(host.texts, std::vector<std::string>{"\n00:00:00 elapsed"});
}

TEST_F(BenchmarkProgressDialogTest, CancelKeepsTheDialogOpenUntilTheRunEndsAndFreezesWhatItShows) {
  // Atomic because the worker thread sets it while the test thread polls it.
  std::atomic<bool> started{false};
  Dialog dialog("Running AI Benchmark", [&](FakeDriver* driver) -> base::ScopedRef<BenchmarkDocument> {
    driver->delegate->progress(0.25f);
    started = true;
    while (!driver->cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Events that arrive after the cancel change nothing.
    driver->delegate->progress(0.9f);
    driver->delegate->workload_start(1121, "Image Segmentation (SP)");
    return nullptr;
  });
  FakeHost host(dialog);
  host.open();
  while (!started) g_main_context_iteration(nullptr, FALSE);

  // Clicked twice to show that every click reaches the driver while neither click closes the
  // dialog.
  host.click_button(ui::kIdCancel);
  host.click_button(ui::kIdCancel);
  EXPECT_FALSE(host.closed);
  EXPECT_EQ(dialog.driver()->cancels, 2);
  // Once cancelled, the bar switches to marquee at position 1000, and the text changes to the
  // cancelling line.
  EXPECT_TRUE(host.marquee);
  EXPECT_EQ(host.positions.back(), 1000);
  const std::string cancelling = "Cancelling the benchmark...\n00:00:00 elapsed";
  EXPECT_EQ(host.texts.back(), cancelling);

  ASSERT_TRUE(host.run_until_closed());
  EXPECT_EQ(host.result, Dialog::kRunFinishedButton);
  // The worker's progress(0.9) and workload_start after the cancel left both the bar and the text
  // as they were.
  EXPECT_EQ(host.positions.back(), 1000);
  EXPECT_EQ(host.texts.back(), cancelling);
  EXPECT_EQ(dialog.document(), nullptr);
  EXPECT_TRUE(dialog.driver()->cancelled());
}

// Each way a run can fail still ends with the normal finish button and a null document: the driver
// cannot be made (the run is then never called), a std::exception is thrown, or a non-standard
// value is thrown.
TEST_F(BenchmarkProgressDialogTest, FailuresEndTheRunWithoutADocument) {
  struct Case {
    const char* name;
    bool fail_construction;
    Dialog::RunFunction run;
  };
  const Case kCases[] = {
      {"driver not made", true,
       [](FakeDriver*) -> base::ScopedRef<BenchmarkDocument> {
         ADD_FAILURE() << "ran";
         return nullptr;
       }},
      {"backend not started", false,
       [](FakeDriver*) -> base::ScopedRef<BenchmarkDocument> {
         throw std::runtime_error("uv_spawn failed");
       }},
      {"foreign exception", false, [](FakeDriver*) -> base::ScopedRef<BenchmarkDocument> { throw 42; }},
  };
  for (const Case& c : kCases) {
    FakeDriver::fail_construction = c.fail_construction;
    Dialog dialog("Running AI Benchmark", c.run);
    FakeHost host(dialog);
    host.open();
    ASSERT_TRUE(host.run_until_closed()) << c.name;
    EXPECT_EQ(host.result, Dialog::kRunFinishedButton) << c.name;
    EXPECT_EQ(dialog.document(), nullptr) << c.name;
    // driver() is null exactly when construction failed.
    EXPECT_EQ(dialog.driver() == nullptr, c.fail_construction) << c.name;
  }
}

TEST_F(BenchmarkProgressDialogTest, AnErrorEventShowsTheErrorDialogOnTheUiThreadWhileTheWorkerWaits) {
  test_support::FakeDialogs dialogs;
  std::atomic<bool> error_returned{false};
  bool shown_on_ui_thread = false;
  bool worker_waited = false;
  // Records whether the error dialog ran on the UI thread, and whether the worker was still inside
  // error() when it appeared.
  dialogs.on_task_dialog = [&](const ui::TaskDialogConfig&) {
    shown_on_ui_thread = ui::on_ui_thread();
    worker_waited = !error_returned;
    return ui::kIdOk;
  };
  Dialog dialog("Running AI Benchmark", [&](FakeDriver* driver) -> base::ScopedRef<BenchmarkDocument> {
    driver->delegate->error("AI Benchmark Error", "The model could not be loaded.");
    error_returned = true;
    return nullptr;
  });
  FakeHost host(dialog);
  host.open();
  ASSERT_TRUE(host.run_until_closed());

  // Exactly one dialog: the error itself, with nothing added when the run ends.
  ASSERT_EQ(dialogs.task_dialogs.size(), 1u);
  const ui::TaskDialogConfig& shown = dialogs.task_dialogs[0];
  EXPECT_EQ(shown.window_title, "AI Benchmark Error");
  EXPECT_EQ(shown.main_instruction, "AI Benchmark Error");
  EXPECT_EQ(shown.content, "The model could not be loaded.");
  EXPECT_EQ(shown.common_buttons, ui::kOkButton);
  EXPECT_EQ(shown.main_icon, ui::TaskDialogIcon::kError);
  EXPECT_TRUE(shown_on_ui_thread);
  EXPECT_TRUE(worker_waited);
  EXPECT_TRUE(error_returned);
}

}  // namespace
}  // namespace tarvo

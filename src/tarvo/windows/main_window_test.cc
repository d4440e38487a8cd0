// The main window's layout table and its runs' outcomes, without a display.

#include "tarvo/windows/main_window.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/system_metrics.h"
#include "tarvo/backend/backend_driver.h"
#include "tarvo/windows/main_window_run.h"
#include "tarvo/windows/ui/ui_thread.h"
#include "testing/fake_benchmark_driver.h"
#include "testing/fake_dialogs.h"
#include "testing/fake_task_dialog_host.h"
#include "testing/virtual_machine.h"

namespace tarvo {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }
};

// A driver whose run is the test's: it may report a failure to its delegate
// as the backend driver does (one error event), throw as a backend that
// cannot be started does, and ends without a document.
class ScriptedDriver : public test_support::FakeBenchmarkDriver {
 public:
  using State = BackendDriver::State;
  using FakeBenchmarkDriver::FakeBenchmarkDriver;

  base::ScopedRef<BenchmarkDocument> run(const BenchmarkSettings&) {
    script(this);
    return nullptr;
  }
  void report_failure(const std::string& reason) {
    delegate->error("AI Benchmark Error", reason);
    reported_ = true;
  }
  bool failure_reported() const { return reported_; }
  const State& state() const { return state_; }
  static uint32_t state_code(const State& state) { return BackendDriver::state_code(state); }

  static inline std::function<void(ScriptedDriver*)> script;

 private:
  bool reported_ = false;
  State state_;
};

const ChildControl& find(const std::vector<ChildControl>& controls, int id) {
  for (const ChildControl& control : controls)
    if (control.id == id) return control;
  throw std::runtime_error("no control " + std::to_string(id));
}

TEST_F(MainWindowTest, ControlsFollowTheLineHeight) {
  // A 15-pixel line at 96 dots per inch.
  std::vector<ChildControl> controls = build_controls(line_height_units(15, 1.0f));
  ASSERT_EQ(controls.size(), 19u);
  const ChildControl& system = find(controls, MainWindow::kSystemGroup);
  const ChildControl& inference = find(controls, MainWindow::kInferenceGroup);
  EXPECT_EQ(system.height, 110);
  EXPECT_EQ(inference.y, 7 + 110 + 7);
  EXPECT_EQ(find(controls, MainWindow::kRunButton).y - inference.y, 185);
  EXPECT_EQ(find(controls, MainWindow::kOperatingSystem).y, 7 + 22);
  EXPECT_EQ(find(controls, MainWindow::kMemory).x, 7 + 174);
  // Each label sits 4 units below the box beside it.
  EXPECT_EQ(controls[10].text, "AI Framework:");
  EXPECT_EQ(controls[10].y - find(controls, MainWindow::kFrameworkBox).y, 4);
  // Groups come first, each followed by its children.
  EXPECT_EQ(controls[0].id, MainWindow::kSystemGroup);
  EXPECT_EQ(controls[9].id, MainWindow::kInferenceGroup);
  EXPECT_EQ(inference.height, 7 * 15 + 80 + 30 + 7);
  EXPECT_EQ(system.text, "System Information");

  // At 144 dots per inch the same text is 1.5 times as tall in pixels and
  // about as tall in units.
  EXPECT_EQ(line_height_units(22, 1.5f), 14);
  EXPECT_EQ(line_height_units(15, 0.0f), 15);
}

// The machine's rows as a person should see them: a model that ends in a
// blank shows without it, a board that names nothing is left out, and the
// rows below move up into its place.
TEST_F(MainWindowTest, SystemRowsLeaveOutBlankValuesAndCloseUp) {
  test_support::VirtualMachine vm;
  vm.host().write("/sys/class/dmi/id/sys_vendor", "Acme\n");
  vm.host().write("/sys/class/dmi/id/board_vendor", "\n");
  ASSERT_EQ(gadget::system_metric_value(gadget::kMetricModel), "Acme ");
  ASSERT_EQ(gadget::system_metric_value(gadget::kMetricMotherboard), " ");

  const std::vector<SystemRow> rows = system_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, MainWindow::kOperatingSystem);
  EXPECT_EQ(rows[0].value, "Debian GNU/Linux 12 (bookworm) (64-bit)");
  EXPECT_EQ(rows[1].id, MainWindow::kModel);
  EXPECT_EQ(rows[1].label, "Model:");
  EXPECT_EQ(rows[1].value, "Acme");
  // The memory type is empty: the size alone, without the blank between.
  EXPECT_EQ(rows[2].id, MainWindow::kMemory);
  EXPECT_EQ(rows[2].value, gadget::system_metric_value(gadget::kMetricMemorySize));

  const std::vector<ChildControl> controls = build_controls(ControlMetrics{15}, rows);
  ASSERT_EQ(controls.size(), 17u);
  EXPECT_EQ(find(controls, MainWindow::kModel).text, "Acme");
  EXPECT_EQ(find(controls, MainWindow::kMemory).y, 7 + 3 * 22);  // the third row
  EXPECT_THROW(find(controls, MainWindow::kMotherboard), std::runtime_error);
  // One row's pitch shorter than the group of four rows.
  EXPECT_EQ(find(controls, MainWindow::kSystemGroup).height, 110 - 22);
  EXPECT_EQ(find(controls, MainWindow::kInferenceGroup).y, 7 + 88 + 7);
}

// Whatever the screen's widgets measure, no two controls of a group overlap,
// each stays inside its group below the title, each label is centred on its
// box, and the notice ends 7 units before the run button.
TEST_F(MainWindowTest, MeasuredHeightsMoveTheRowsApart) {
  const ControlMetrics kCases[] = {
      {15, 0, 30, 1, 3},   // the classic table
      {17, 34, 34, 2, 3},  // GTK's list boxes and buttons, a notice on two lines
      {22, 40, 44, 3, 5},  // a large font
  };
  for (const ControlMetrics& m : kCases) {
    std::vector<ChildControl> controls = build_controls(m);
    ASSERT_EQ(controls.size(), 19u);
    for (size_t group : {size_t{0}, size_t{9}}) {
      const size_t end = group == 0 ? 9 : controls.size();
      const ChildControl& g = controls[group];
      for (size_t i = group + 1; i < end; ++i) {
        const ChildControl& a = controls[i];
        EXPECT_GE(a.x, g.x + 7) << m.line_height << " " << i;
        EXPECT_GE(a.y, g.y + m.line_height) << m.line_height << " " << i;
        EXPECT_LE(a.x + a.width, g.x + g.width - 2) << m.line_height << " " << i;
        EXPECT_LE(a.y + a.height, g.y + g.height - 7) << m.line_height << " " << i;
        for (size_t j = i + 1; j < end; ++j) {
          const ChildControl& b = controls[j];
          const bool apart =
              a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
          EXPECT_TRUE(apart) << m.line_height << ": " << a.text << " / " << b.text;
        }
      }
    }
    for (size_t label : {size_t{10}, size_t{12}, size_t{14}}) {
      const ChildControl& box = controls[label + 1];
      EXPECT_NEAR(2 * controls[label].y + controls[label].height, 2 * box.y + box.height, 1)
          << m.line_height << " " << controls[label].text;
    }
    const ChildControl& notice = find(controls, MainWindow::kUnavailableNotice);
    const ChildControl& button = find(controls, MainWindow::kRunButton);
    EXPECT_EQ(notice.height, std::max(1, m.notice_lines) * m.line_height);
    EXPECT_NEAR(2 * notice.y + notice.height, 2 * button.y + button.height, 1) << m.line_height;
    EXPECT_EQ(notice.x + notice.width + 7, button.x);
  }
}

TEST_F(MainWindowTest, ARunWithoutADocumentNamesTheStateCode) {
  RunFailureText text = run_failure_text(0x0F00FF0Fu);
  EXPECT_EQ(text.title, "AI Benchmark Error");
  EXPECT_EQ(text.body, "The AI Benchmark stopped before it finished (error code 0x0f00ff0f).");
  EXPECT_EQ(run_failure_text(0xEF00BD01u).body,
            "The AI Benchmark stopped before it finished (error code 0xef00bd01).");

  BenchmarkSettings settings = desktop_run_settings(3, 1, 0);
  EXPECT_EQ(settings.framework_id, 3);
  EXPECT_EQ(settings.backend_id, 1);
  EXPECT_EQ(settings.device_index, 0);
  EXPECT_EQ(settings.architecture, 0);
  EXPECT_EQ(settings.iterations, 0u);
  EXPECT_EQ(settings.workload_gap, -1);
  EXPECT_EQ(settings.workload_minimum_runtime, -1);
}

// A run that fails shows one error dialog: the driver's, with its reason,
// when the driver could tell one; the state-code dialog only when it could
// not (the backend never started). A cancelled run shows none.
TEST_F(MainWindowTest, AFailedRunShowsOneErrorDialog) {
  ui::set_ui_thread();
  struct Case {
    const char* what;
    std::function<void(ScriptedDriver*)> script;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"the driver tells why",
       [](ScriptedDriver* driver) {
         driver->report_failure("The benchmark backend ended before it sent a result (exit code 4).");
       },
       {"The benchmark backend ended before it sent a result (exit code 4)."}},
      {"the backend does not start",
       [](ScriptedDriver*) { throw std::runtime_error("uv_spawn failed"); },
       {"The AI Benchmark stopped before it finished (error code 0x0f00ff0f)."}},
      {"cancelled", [](ScriptedDriver* driver) { driver->cancel(); }, {}},
  };
  for (const Case& c : cases) {
    test_support::FakeDialogs dialogs;
    std::vector<std::string> errors;
    dialogs.on_task_dialog = [&](const ui::TaskDialogConfig& config) {
      if (!(config.flags & ui::kShowProgressBar)) {
        errors.push_back(config.content);
        return ui::kIdOk;
      }
      test_support::FakeTaskDialogHost host(config);
      host.open();
      EXPECT_TRUE(host.run_until_closed());
      return host.result;
    };
    ScriptedDriver::script = c.script;
    run_inference_benchmark<ScriptedDriver>(nullptr, 3, 1, 0);
    EXPECT_EQ(errors, c.errors) << c.what;
  }
  ScriptedDriver::script = nullptr;
}

}  // namespace
}  // namespace tarvo

// The desktop program on a (virtual) screen: a start without its archives,
// and the whole road of a run: start, choose ONNX Runtime on the CPU, run a
// short benchmark through the real backend program, see the results window,
// close the main window. ORVALIS_SCREENSHOT_DIR, when set, receives
// screenshots of the main window, the progress dialog and the results
// window.
//
// The tests run in the order written: the first needs the workload archive
// not to be loaded yet in this process, and the second loads it.

#include "tarvo/windows/desktop_program.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/platform_directory.h"
#include "base/process.h"
#include "tarvo/backend/backend_driver.h"
#include "tarvo/benchmark_settings.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/section_node.h"
#include "tarvo/inference/inference_device.h"
#include "tarvo/windows/benchmark_document_window.h"
#include "tarvo/windows/main_window_run.h"
#include "tarvo/windows/ui/dialogs.h"
#include "tarvo/windows/ui/window.h"
#include "testing/fake_dialogs.h"
#include "testing/gtk_test_util.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

constexpr int kOnnx = 3;
constexpr int kCpu = 1;

// The backend driver on a short run: one iteration of two quick workloads,
// no gap and no minimum run time. Records the backend's arguments.
class ShortRunDriver : public BackendDriver {
 public:
  using BackendDriver::BackendDriver;

  base::ScopedRef<BenchmarkDocument> run(const BenchmarkSettings& settings) {
    base::Process process = backend_process(settings);
    auto iterations = std::find(process.arguments.begin(), process.arguments.end(), "--iterations");
    if (iterations != process.arguments.end() && iterations + 1 != process.arguments.end())
      *(iterations + 1) = "1";
    process.add_argument("--workload-gap", "0");
    process.add_argument("--workload-minimum-runtime", "0");
    process.add_argument("--workload", "1111,1211");
    arguments = process.arguments;
    return BackendDriver::run(std::move(process));
  }

  static inline std::vector<std::string> arguments;
};

// The program's own dialogs, except that every error dialog and message box
// is recorded and answered at once, so that a failing run cannot wait for a
// click that never comes.
class RecordedErrors : public ui::Dialogs {
 public:
  RecordedErrors() : real_(ui::dialogs()), before_(ui::set_dialogs(this)) {}
  ~RecordedErrors() override { ui::set_dialogs(before_); }

  int task_dialog(const ui::TaskDialogConfig& config) override {
    if (config.flags & ui::kShowProgressBar) return real_.task_dialog(config);
    errors.push_back(config.main_instruction + ": " + config.content);
    return ui::kIdOk;
  }
  int message_box(GtkWindow*, const std::string& text, const std::string&, uint32_t) override {
    errors.push_back(text);
    return ui::kIdOk;
  }
  ui::FileChoice choose_file(GtkWindow*, const ui::FileDialog&) override { return ui::FileChoice(); }
  void open_url(const std::string&) override {}

  std::vector<std::string> errors;

 private:
  ui::Dialogs& real_;
  ui::Dialogs* before_;
};

void select_entry(MainWindow& window, int box, const std::string& name) {
  std::vector<std::string> entries = window.box_entries(box);
  auto found = std::find(entries.begin(), entries.end(), name);
  ASSERT_NE(found, entries.end()) << name;
  window.select(box, static_cast<int>(found - entries.begin()));
}

TEST(DesktopProgramGuiTest, MissingArchivesEndTheStartWithAMessage) {
  test_support::TempDir empty;
  const std::string program_directory = base::platform_directory(base::kProgramDirectory);
  const std::string data_directory = base::platform_directory(base::kDataDirectory);
  base::set_platform_directory(base::kProgramDirectory, empty.path());
  base::set_platform_directory(base::kDataDirectory, empty.path());
  test_support::FakeDialogs dialogs;
  {
    DesktopProgram program;
    EXPECT_EQ(program.start(run_inference_benchmark<BackendDriver>), 1);
    EXPECT_EQ(program.main_window().window(), nullptr);
    EXPECT_EQ(test_support::find_toplevel("splash"), nullptr);
  }
  base::set_platform_directory(base::kProgramDirectory, program_directory);
  base::set_platform_directory(base::kDataDirectory, data_directory);
  ASSERT_EQ(dialogs.message_boxes.size(), 1u);
  EXPECT_EQ(dialogs.message_boxes[0].caption, "Orvalis AI");
  EXPECT_NE(dialogs.message_boxes[0].text.find("tarvo-workload.vlix"), std::string::npos)
      << dialogs.message_boxes[0].text;
  EXPECT_EQ(Application::instance_, nullptr);
}

// What the progress dialog showed while a workload ran.
struct ProgressProbe {
  std::string content;
  bool seen = false;
};

gboolean look_at_progress(gpointer data) {
  auto* probe = static_cast<ProgressProbe*>(data);
  GtkWindow* dialog = test_support::find_toplevel("task-dialog");
  if (!dialog || !gtk_widget_get_mapped(GTK_WIDGET(dialog))) return G_SOURCE_CONTINUE;
  GtkWidget* content = test_support::find_widget(GTK_WIDGET(dialog), "content");
  std::string text = content ? gtk_label_get_text(GTK_LABEL(content)) : "";
  if (text.find("Classification") == std::string::npos) return G_SOURCE_CONTINUE;
  probe->content = text;
  probe->seen = true;
  test_support::save_screenshot(dialog, "desktop-progress-dialog");
  return G_SOURCE_REMOVE;
}

// What the run left behind, looked at from inside the message loop.
struct Road {
  DesktopProgram* program = nullptr;
  bool results_window = false;
  bool genuine = false;
  size_t workloads = 0;
  std::string report_text;
};

bool report_loaded(BenchmarkDocumentWindow* window) {
  WebKitWebView* view = window->view();
  return view && !webkit_web_view_is_loading(view) &&
         webkit_web_view_get_estimated_load_progress(view) >= 1.0;
}

gboolean run_and_close(gpointer data) {
  auto* road = static_cast<Road*>(data);
  MainWindow& main_window = road->program->main_window();
  // Returns once the run is over and its outcome is on screen.
  main_window.send_command(MainWindow::kRunButton);
  GtkWindow* shown = test_support::find_toplevel("Benchmark Document Window");
  auto* results = dynamic_cast<BenchmarkDocumentWindow*>(ui::FrameWindow::from_window(shown));
  if (results) {
    road->results_window = true;
    if (BenchmarkDocument* document = results->document()) {
      road->genuine = document->genuine();
      if (document->sections().size() == 1)
        road->workloads = static_cast<const SectionNode*>(document->sections()[0])->workloads().size();
    }
    if (test_support::pump_until([&] { return report_loaded(results); }, 60.0)) {
      test_support::pump_for(0.5);
      test_support::save_screenshot(shown, "desktop-results-window");
      road->report_text =
          webkit_web_view_get_title(results->view()) ? webkit_web_view_get_title(results->view()) : "";
    }
    results->destroy();
  }
  // The main window's end ends the message loop.
  main_window.destroy();
  return G_SOURCE_REMOVE;
}

TEST(DesktopProgramGuiTest, ARunFromTheMainWindowEndsInItsResultsWindow) {
  RecordedErrors dialogs;
  DesktopProgram program;
  ASSERT_EQ(program.start(run_inference_benchmark<ShortRunDriver>), 0);
  EXPECT_EQ(Application::instance_, &program.application());
  MainWindow& window = program.main_window();
  ASSERT_TRUE(
      test_support::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.window())); }, 10.0));
  EXPECT_EQ(test_support::find_toplevel("splash"), nullptr);
  // In the middle of the screen's work area (a virtual screen has no window
  // manager to move it).
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gtk_window_get_position(window.window(), &x, &y);
  gtk_window_get_size(window.window(), &width, &height);
  ui::ScreenArea area = ui::screen_work_area();
  EXPECT_NEAR(x, area.x + (area.width - width) / 2, 1);
  EXPECT_NEAR(y, area.y + (area.height - height) / 2, 1);

  select_entry(window, MainWindow::kFrameworkBox, framework_name(kOnnx));
  select_entry(window, MainWindow::kBackendBox, backend_name(kOnnx, kCpu));
  ASSERT_TRUE(window.run_enabled());
  test_support::pump_for(0.3);
  test_support::save_screenshot(window.window(), "desktop-main-window");

  ProgressProbe probe;
  guint probe_source = g_timeout_add(20, look_at_progress, &probe);
  Road road;
  road.program = &program;
  g_idle_add(run_and_close, &road);
  EXPECT_EQ(program.run(), 0);
  if (!probe.seen) g_source_remove(probe_source);
  EXPECT_EQ(window.window(), nullptr);

  EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
  const std::vector<std::string> chosen = {"--ai-framework", "3", "--ai-backend", "1", "--ai-device", "0"};
  EXPECT_NE(std::search(ShortRunDriver::arguments.begin(), ShortRunDriver::arguments.end(), chosen.begin(),
                        chosen.end()),
            ShortRunDriver::arguments.end());
  EXPECT_TRUE(probe.seen);
  EXPECT_NE(probe.content.find("elapsed"), std::string::npos) << probe.content;
  EXPECT_TRUE(road.results_window);
  EXPECT_TRUE(road.genuine);
  EXPECT_EQ(road.workloads, 2u);
  EXPECT_FALSE(road.report_text.empty());
}

}  // namespace
}  // namespace tarvo

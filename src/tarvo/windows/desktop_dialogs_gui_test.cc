// The progress dialog, the splash window and the about box on a real (virtual)
// screen. ORVALIS_SCREENSHOT_DIR, when set, receives a screenshot of each.

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tarvo/windows/about_dialog.h"
#include "tarvo/windows/benchmark_progress_dialog.h"
#include "tarvo/windows/splash_window.h"
#include "tarvo/windows/ui/window.h"
#include "testing/fake_benchmark_driver.h"
#include "testing/gtk_test_util.h"

namespace tarvo {
namespace {

using FakeDriver = test_support::FakeBenchmarkDriver;

// What the progress dialog showed at one moment.
struct Seen {
  std::string title;
  std::string instruction;
  std::string content;
  // -1 means the bar was never read.
  double fraction = -1;
  // Stays false when no "task-dialog" window exists, leaving every other field at its default.
  bool found = false;
};

// Finds the progress dialog's widgets by their names, so it depends on the dialog naming its
// labels and bar "main-instruction", "content" and "progress".
Seen look_at_progress_dialog() {
  Seen seen;
  GtkWindow* window = test_support::find_toplevel("task-dialog");
  if (!window) return seen;
  seen.found = true;
  seen.title = gtk_window_get_title(window);
  GtkWidget* root = GTK_WIDGET(window);
  seen.instruction = gtk_label_get_text(GTK_LABEL(test_support::find_widget(root, "main-instruction")));
  seen.content = gtk_label_get_text(GTK_LABEL(test_support::find_widget(root, "content")));
  seen.fraction =
      gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(test_support::find_widget(root, "progress")));
  return seen;
}

// The close box of a running progress dialog must only request a cancel. The dialog stays open
// until the worker sees the cancel and returns.
TEST(DesktopDialogsGuiTest, ProgressDialogShowsARunAndItsCloseBoxOnlyCancels) {
  Seen running;
  Seen cancelling;
  BasicBenchmarkProgressDialog<FakeDriver> dialog("Running AI Benchmark", [&](FakeDriver* driver) {
    driver->delegate->progress(0.0f);
    driver->delegate->workload_start(1111, "Image Classification (SP)");
    driver->delegate->progress(0.5f);
    // Long enough for the once-a-second refresh of the elapsed time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    // GTK widgets are read and the close box is pressed from the UI thread, not from the worker.
    ui::call_on_ui_thread([&] {
      // Lets the queued progress and text updates reach the widgets before they are read.
      test_support::pump_for(0.3);
      running = look_at_progress_dialog();
      test_support::save_screenshot(test_support::find_toplevel("task-dialog"), "progress-dialog");
      // The close box asks to cancel; the dialog stays.
      gtk_window_close(test_support::find_toplevel("task-dialog"));
      test_support::pump_for(0.2);
      cancelling = look_at_progress_dialog();
      test_support::save_screenshot(test_support::find_toplevel("task-dialog"), "progress-dialog-cancelling");
    });
    while (!driver->cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return base::ScopedRef<BenchmarkDocument>();
  });

  EXPECT_EQ(dialog.show(nullptr), 101);

  ASSERT_TRUE(running.found);
  EXPECT_EQ(running.title, "Running AI Benchmark");
  EXPECT_EQ(running.instruction, "Running AI Benchmark");
  // After about 1.3 s the clock may read 00:00:01 or later, so only the stable prefix and suffix
  // are checked.
  EXPECT_TRUE(running.content.starts_with("Image Classification (SP)\n00:00:0")) << running.content;
  EXPECT_TRUE(running.content.ends_with(" elapsed")) << running.content;
  // Progress 0.5 shown as 500 of 1000.
  EXPECT_DOUBLE_EQ(running.fraction, 0.5);
  ASSERT_TRUE(cancelling.found);
  EXPECT_TRUE(cancelling.content.starts_with("Cancelling the benchmark...\n")) << cancelling.content;
  // One close produced exactly one cancel.
  EXPECT_EQ(dialog.driver()->cancels, 1);
  // The dialog window is gone once show() has returned.
  EXPECT_EQ(test_support::find_toplevel("task-dialog"), nullptr);
}

TEST(DesktopDialogsGuiTest, SplashWindowIsAsLargeAsItsImageAndCentred) {
  SplashWindow splash;
  ASSERT_NE(splash.window(), nullptr);
  // Size and origin are only meaningful once the window is mapped.
  ASSERT_TRUE(test_support::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(splash.window())); }));
  test_support::pump_for(0.2);
  EXPECT_EQ(splash.width(), 480);  // the 1x image on the 96 dpi test screen
  EXPECT_EQ(splash.height(), 280);
  int width = 0;
  int height = 0;
  gtk_window_get_size(splash.window(), &width, &height);
  EXPECT_EQ(width, splash.width());
  EXPECT_EQ(height, splash.height());
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(splash.window())), &x, &y);
  ui::ScreenArea area = ui::screen_work_area();
  // Centred in the work area with integer halving: for a 1920-wide area at x 0 and the 480-wide
  // splash, x is (1920 - 480) / 2 = 720.
  EXPECT_EQ(x, area.x + (area.width - width) / 2);
  EXPECT_EQ(y, area.y + (area.height - height) / 2);
  test_support::save_screenshot(splash.window(), "splash-window");
  splash.close();
  // close() releases the window, and window() then reports null.
  EXPECT_EQ(splash.window(), nullptr);
}

TEST(DesktopDialogsGuiTest, AboutBoxNamesTheVersionAndEndsOnEsc) {
  struct Probe {
    std::string version;
    bool looked = false;
    bool forced = false;
    bool force_ran = false;
  } probe;
  // Polls every 300 ms until the about box is mapped, then reads its version label, saves a
  // screenshot and presses Esc.
  guint press = g_timeout_add(
      300,
      [](gpointer data) -> gboolean {
        auto* probe = static_cast<Probe*>(data);
        GtkWindow* about = test_support::find_toplevel("about");
        // Keeps polling while the modal box is not yet up.
        if (!about || !gtk_widget_get_mapped(GTK_WIDGET(about))) return G_SOURCE_CONTINUE;
        probe->version =
            gtk_label_get_text(GTK_LABEL(test_support::find_widget(GTK_WIDGET(about), "version")));
        test_support::save_screenshot(about, "about-box");
        test_support::send_key(about, GDK_KEY_Escape);
        probe->looked = true;
        return G_SOURCE_REMOVE;
      },
      &probe);
  // Should Esc not arrive, end the box anyway so that the test fails instead of hanging.
  guint force = g_timeout_add(
      15000,
      [](gpointer data) -> gboolean {
        auto* probe = static_cast<Probe*>(data);
        probe->force_ran = true;
        if (GtkWindow* about = test_support::find_toplevel("about")) {
          probe->forced = true;
          gtk_dialog_response(GTK_DIALOG(about), GTK_RESPONSE_OK);
        }
        return G_SOURCE_REMOVE;
      },
      &probe);

  // DoModal blocks in its own loop. The timeouts above run inside that loop.
  EXPECT_EQ(AboutDialog().DoModal(nullptr), 0);
  // Any source that has not fired yet is removed, because each holds a pointer to probe, which
  // lives on this stack frame.
  if (!probe.force_ran) g_source_remove(force);
  if (!probe.looked) g_source_remove(press);
  EXPECT_EQ(probe.version, "Orvalis AI 1.8.0");
  EXPECT_TRUE(probe.looked);
  // False means Esc, not the 15-second fallback, ended the box.
  EXPECT_FALSE(probe.forced);
}

}  // namespace
}  // namespace tarvo

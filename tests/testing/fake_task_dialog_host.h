// FakeTaskDialogHost: the window of a task dialog, without a display. It
// sends the dialog's handler the notifications a task dialog sends, records
// what the handler asks of the window, and closes the way a task dialog
// does (a button click the handler answers with kResultOk).
//
//   test_support::FakeTaskDialogHost host(dialog.config());
//   host.open();                          // constructed, then created
//   ASSERT_TRUE(host.run_until_closed());  // serves the worker's calls
//
// Everything runs on the UI thread (ui::set_ui_thread).

#ifndef TESTING_FAKE_TASK_DIALOG_HOST_H_
#define TESTING_FAKE_TASK_DIALOG_HOST_H_

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/windows/ui/task_dialog.h"

namespace test_support {

class FakeTaskDialogHost : public ui::TaskDialogHost {
 public:
  // The handler is the configuration's callback, which must outlive the host.
  explicit FakeTaskDialogHost(const ui::TaskDialogConfig& config) : config_(config) {}

  void open() {
    notify(ui::TaskDialogNotification::kDialogConstructed, 0);
    notify(ui::TaskDialogNotification::kCreated, 0);
  }
  int notify(ui::TaskDialogNotification notification, int64_t argument) {
    return config_.callback(this, notification, argument);
  }
  // Serves the worker's calls until the dialog has closed; false after 30
  // seconds.
  bool run_until_closed() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!closed) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
    notify(ui::TaskDialogNotification::kDestroyed, 0);
    return true;
  }

  void set_progress_range(int low, int high) override { range = {low, high}; }
  void set_progress_position(int position) override { positions.push_back(position); }
  void set_progress_marquee(bool start, int) override { marquee = start; }
  void set_element_text(ui::TaskDialogElement element, const std::string& text) override {
    if (element == ui::TaskDialogElement::kContent) texts.push_back(text);
  }
  void click_button(int id) override {
    if (closed) return;
    if (notify(ui::TaskDialogNotification::kButtonClicked, id) == ui::kResultOk) {
      closed = true;
      result = id;
    }
  }
  GtkWindow* window() override { return nullptr; }

  std::pair<int, int> range{-1, -1};
  std::vector<int> positions;
  bool marquee = false;
  std::vector<std::string> texts;
  bool closed = false;
  int result = 0;

 private:
  const ui::TaskDialogConfig& config_;
};

}  // namespace test_support

#endif  // TESTING_FAKE_TASK_DIALOG_HOST_H_

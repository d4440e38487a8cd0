// BenchmarkProgressDialog: the task dialog that shows one benchmark run: a
// progress bar, the current workload's name with the time elapsed, and a
// Cancel button.
//
// The dialog makes the run's driver when its window is created (the driver
// binds its pipe there, on the UI thread), is that driver's delegate, and
// calls the run function its owner gave it on a worker thread of its own.
// When the run function has returned, the worker clicks button 101, which
// closes the dialog; Cancel only asks the driver to stop, so the dialog never
// closes under a running backend. The owner then reads document() and
// driver() and destroys the dialog, which releases the document and deletes
// the driver.
//
//   BenchmarkProgressDialog dialog(title, [settings](BackendDriver* driver) {
//     return driver->run(settings);
//   });
//   dialog.show(owner);
//   if (BenchmarkDocument* document = dialog.document()) ...
//
// The driver is a template parameter so that tests can run the dialog with a
// stand-in; the program uses it with its backend driver. Driver needs:
//   explicit Driver(BenchmarkDelegate* delegate);   // may throw
//   void cancel();                                   // any thread
//   bool cancelled() const;
//
// Threads: the notification handler, Cancel and the text run on the UI
// thread. The worker runs the run function and so receives the driver's
// delegate calls; each of them, and the worker's own timer and closing
// steps, is carried out on the UI thread through ui::call_on_ui_thread while
// the worker waits, so the status text, the timer and the dialog's host are
// only ever touched on the UI thread. An error event shows the error dialog
// on the UI thread, owned by the progress dialog, while the worker waits.

#ifndef TARVO_WINDOWS_BENCHMARK_PROGRESS_DIALOG_H_
#define TARVO_WINDOWS_BENCHMARK_PROGRESS_DIALOG_H_

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "base/logging.h"
#include "base/refcountable.h"
#include "base/string_table.h"
#include "base/timer.h"
#include "tarvo/backend/backend_driver.h"
#include "tarvo/benchmark_delegate.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/windows/ui/dialogs.h"
#include "tarvo/windows/ui/task_dialog.h"
#include "tarvo/windows/ui/ui_thread.h"

namespace tarvo {

// The bar's position, 0 to 1000, for a share of the run done: the fraction
// times 1000 in single precision, truncated. A fraction outside 0..1 is held
// to it; NaN gives 0.
int progress_position(float fraction);

// The content line: the status, a line feed, the elapsed time as HH:MM:SS
// and " elapsed".
std::string progress_text(const std::string& status, const base::Timer& timer);

// The modal error task dialog: `title` as window title and main
// instruction, `message` as content, an OK button and the error icon.
// Returns when the user has closed it. UI thread.
void show_error_dialog(GtkWindow* owner, const std::string& title, const std::string& message);

template <typename Driver>
class BasicBenchmarkProgressDialog : public BenchmarkDelegate {
 public:
  // Takes the driver the dialog made and returns the run's document, which
  // the dialog keeps, or null. Called on the worker.
  using RunFunction = std::function<base::ScopedRef<BenchmarkDocument>(Driver*)>;

  // The button the worker clicks when the run is over.
  static constexpr int kRunFinishedButton = 101;
  // Width of the dialog's text area, in dialog units.
  static constexpr int kWidth = 225;
  // The text is refreshed when this many milliseconds have passed.
  static constexpr int64_t kRefreshMs = 1001;

  BasicBenchmarkProgressDialog(std::string title, RunFunction run);
  ~BasicBenchmarkProgressDialog() override;

  BasicBenchmarkProgressDialog(const BasicBenchmarkProgressDialog&) = delete;
  BasicBenchmarkProgressDialog& operator=(const BasicBenchmarkProgressDialog&) = delete;

  // The task dialog's configuration; its handler is this dialog's.
  ui::TaskDialogConfig& config() { return config_; }
  // Shows the dialog modally, owned by `parent`; returns when the run is
  // over and the dialog has closed (with kRunFinishedButton).
  int show(GtkWindow* parent) {
    config_.parent = parent;
    return ui::show_task_dialog(config_);
  }

  // After the dialog has closed: the run's document (the dialog's
  // reference; retain it to keep it) or null, and the driver (null when it
  // could not be made).
  BenchmarkDocument* document() const { return document_.get(); }
  Driver* driver() const { return driver_.get(); }

  // The task dialog's notification handler. UI thread.
  int handle_notification(ui::TaskDialogHost* host, ui::TaskDialogNotification notification,
                          int64_t argument);

  // BenchmarkDelegate, called by the driver on the worker thread.
  void progress(float fraction) override;
  void error(const std::string& title, const std::string& message) override;
  void workload_start(int32_t workload_id, const std::string& name) override;

 private:
  void OnCreated();
  void OnButtonClicked(int id);
  void update_text();
  void thread_main();
  bool cancelled() const { return driver_ && driver_->cancelled(); }

  std::string title_;
  std::string status_;
  RunFunction run_;
  base::ScopedRef<BenchmarkDocument> document_;
  std::unique_ptr<Driver> driver_;
  base::Timer timer_;
  ui::TaskDialogConfig config_;
  // The open dialog; null before it is constructed and after it is gone.
  ui::TaskDialogHost* host_ = nullptr;
  std::thread worker_;
  // Set on the UI thread by the worker's last call.
  bool worker_done_ = false;
};

template <typename Driver>
BasicBenchmarkProgressDialog<Driver>::BasicBenchmarkProgressDialog(std::string title, RunFunction run)
    : title_(std::move(title)), run_(std::move(run)) {
  config_.flags = ui::kUseMainIcon | ui::kAllowCancellation | ui::kShowProgressBar | ui::kCallbackTimer;
  config_.common_buttons = ui::kCancelButton;
  config_.window_title = title_;
  config_.main_instruction = title_;
  config_.main_icon = ui::TaskDialogIcon::kApplication;
  config_.width = kWidth;
  config_.callback = [this](ui::TaskDialogHost* host, ui::TaskDialogNotification notification,
                            int64_t argument) { return handle_notification(host, notification, argument); };
}

template <typename Driver>
BasicBenchmarkProgressDialog<Driver>::~BasicBenchmarkProgressDialog() {
  if (worker_.joinable()) {
    // The worker has normally clicked its button and only returns now. A
    // dialog that goes while its run still runs cancels the run and serves
    // the worker's calls until it ends, so the worker never outlives it.
    if (!worker_done_) {
      if (driver_ && !driver_->cancelled()) {
        try {
          driver_->cancel();
        } catch (const std::exception& e) {
          LOG(ERROR) << "Cancelling the benchmark failed: " << e.what();
        }
      }
      while (!worker_done_) ui::run_pending(true);
    }
    worker_.join();
  }
}

template <typename Driver>
int BasicBenchmarkProgressDialog<Driver>::handle_notification(ui::TaskDialogHost* host,
                                                              ui::TaskDialogNotification notification,
                                                              int64_t argument) {
  switch (notification) {
    case ui::TaskDialogNotification::kDialogConstructed:
      host_ = host;
      return ui::kResultFalse;
    case ui::TaskDialogNotification::kCreated:
      OnCreated();
      return ui::kResultFalse;
    case ui::TaskDialogNotification::kButtonClicked: {
      int id = static_cast<int>(argument);
      OnButtonClicked(id);
      return id == ui::kIdCancel ? ui::kResultFalse : ui::kResultOk;
    }
    case ui::TaskDialogNotification::kTimer:
      if (argument >= kRefreshMs) {
        update_text();
        return ui::kResultFalse;
      }
      return ui::kResultOk;
    case ui::TaskDialogNotification::kDestroyed:
      host_ = nullptr;
      return ui::kResultFalse;
    default:
      return ui::kResultFalse;
  }
}

template <typename Driver>
void BasicBenchmarkProgressDialog<Driver>::OnCreated() {
  host_->set_progress_range(0, 1000);
  host_->set_progress_position(0);
  update_text();
  try {
    driver_ = std::make_unique<Driver>(this);
  } catch (const std::exception& e) {
    // No driver: the worker ends the run at once, without a document.
    LOG(ERROR) << "The benchmark driver could not be made: " << e.what();
  }
  try {
    worker_ = std::thread(&BasicBenchmarkProgressDialog::thread_main, this);
  } catch (const std::exception& e) {
    LOG(ERROR) << "The benchmark thread could not be started: " << e.what();
    worker_done_ = true;
    host_->click_button(kRunFinishedButton);
  }
}

template <typename Driver>
void BasicBenchmarkProgressDialog<Driver>::OnButtonClicked(int id) {
  if (id != ui::kIdCancel) return;
  if (driver_) {
    try {
      driver_->cancel();
    } catch (const std::exception& e) {
      LOG(ERROR) << "Cancelling the benchmark failed: " << e.what();
    }
  }
  status_ = base::StringTable::instance().format("cancelling_benchmarks");
  if (host_) {
    host_->set_progress_position(1000);
    host_->set_progress_marquee(true, 0);
  }
  update_text();
}

template <typename Driver>
void BasicBenchmarkProgressDialog<Driver>::update_text() {
  if (host_) host_->set_element_text(ui::TaskDialogElement::kContent, progress_text(status_, timer_));
}

template <typename Driver>
void BasicBenchmarkProgressDialog<Driver>::thread_main() {
  ui::call_on_ui_thread([this] { timer_.start(); });
  base::ScopedRef<BenchmarkDocument> document;
  if (driver_) {
    try {
      document = run_(driver_.get());
    } catch (const std::exception& e) {
      // A backend that cannot be started ends the run without a document.
      LOG(ERROR) << "The benchmark run failed: " << e.what();
    } catch (...) {
      LOG(ERROR) << "The benchmark run failed";
    }
  }
  ui::call_on_ui_thread([this, &document] {
    timer_.stop();
    document_ = std::move(document);
    worker_done_ = true;
    if (host_) host_->click_button(kRunFinishedButton);
  });
}

template <typename Driver>
void BasicBenchmarkProgressDialog<Driver>::progress(float fraction) {
  ui::call_on_ui_thread([this, fraction] {
    if (cancelled() || !host_) return;
    host_->set_progress_position(progress_position(fraction));
  });
}

template <typename Driver>
void BasicBenchmarkProgressDialog<Driver>::error(const std::string& title, const std::string& message) {
  ui::call_on_ui_thread([&] { show_error_dialog(host_ ? host_->window() : nullptr, title, message); });
}

template <typename Driver>
void BasicBenchmarkProgressDialog<Driver>::workload_start(int32_t /*workload_id*/, const std::string& name) {
  ui::call_on_ui_thread([&] {
    if (cancelled()) return;
    status_ = name;
    update_text();
  });
}

// The progress dialog of the program's runs, over the backend program.
using BenchmarkProgressDialog = BasicBenchmarkProgressDialog<BackendDriver>;

}  // namespace tarvo

#endif  // TARVO_WINDOWS_BENCHMARK_PROGRESS_DIALOG_H_

// One benchmark run of the main window: the progress dialog drives the run
// through a driver, then the outcome shows as a results window (a document),
// nothing (a cancelled run) or one error dialog: the driver's own, which
// the progress dialog showed with the driver's reason while the run ended,
// or, when the driver could not tell one (the backend did not start), the
// error dialog with the driver's state code.
//
//   window.set_run_function(run_inference_benchmark<BackendDriver>);
//
// Driver is the backend driver, or a stand-in in tests; besides what the
// progress dialog needs it has State, state(), failure_reported() and
// static state_code(State).

#ifndef TARVO_WINDOWS_MAIN_WINDOW_RUN_H_
#define TARVO_WINDOWS_MAIN_WINDOW_RUN_H_

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "base/string_table.h"
#include "tarvo/benchmark_settings.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/windows/benchmark_document_window.h"
#include "tarvo/windows/benchmark_progress_dialog.h"

namespace tarvo {

// The settings of a desktop run: the three choices, the build's own backend
// architecture, the default iteration count, gap and minimum run time.
BenchmarkSettings desktop_run_settings(int framework, int backend, int device);

// The error dialog's title and body for a run that ended without a document
// and was not cancelled, with the driver's state code.
struct RunFailureText {
  std::string title;
  std::string body;
};
RunFailureText run_failure_text(uint32_t state_code);

template <typename Driver>
void run_inference_benchmark(GtkWindow* owner, int framework, int backend, int device) {
  BasicBenchmarkProgressDialog<Driver> dialog(
      base::StringTable::instance().format("running_inference_benchmark"),
      [settings = desktop_run_settings(framework, backend, device)](Driver* driver) {
        return driver->run(settings);
      });
  dialog.show(owner ? owner : ui::active_window());
  if (BenchmarkDocument* document = dialog.document()) {
    // The window takes a reference of its own; the dialog's goes with it.
    BenchmarkDocumentWindow::open(document);
    return;
  }
  Driver* driver = dialog.driver();
  if (driver && (driver->cancelled() || driver->failure_reported())) return;
  // A driver that could not be made received nothing: its initial state.
  uint32_t code = Driver::state_code(driver ? driver->state() : typename Driver::State());
  RunFailureText text = run_failure_text(code);
  show_error_dialog(owner, text.title, text.body);
}

}  // namespace tarvo

#endif  // TARVO_WINDOWS_MAIN_WINDOW_RUN_H_

/*
 * Turns a run's share done into a progress-bar position, builds the dialog's content text from a
 * status and the elapsed time, and shows a modal error task dialog.
 */
#include "tarvo/windows/benchmark_progress_dialog.h"

#include <cmath>

namespace tarvo {

int progress_position(float fraction) {
  if (!(fraction > 0.0f)) return 0;  // also NaN
  if (fraction >= 1.0f) return 1000;
  // The product is truncated, not rounded: 0.9999 gives 999.9, which becomes 999.
  return static_cast<int>(fraction * 1000.0f);
}

std::string progress_text(const std::string& status, const base::Timer& timer) {
  return status + "\n" + timer.elapsed_string() + " elapsed";
}

void show_error_dialog(GtkWindow* owner, const std::string& title, const std::string& message) {
  ui::TaskDialogConfig config;
  config.parent = owner;
  config.window_title = title;
  config.main_instruction = title;
  config.content = message;
  config.common_buttons = ui::kOkButton;
  config.main_icon = ui::TaskDialogIcon::kError;
  ui::show_task_dialog(config);
}

}  // namespace tarvo

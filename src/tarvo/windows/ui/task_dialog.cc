/*
 * Maps a progress position to a clamped 0..1 bar fraction; for example, 50 in 0..200 gives 0.25.
 */
#include "tarvo/windows/ui/task_dialog.h"

namespace ui {

double progress_fraction(int low, int high, int position) {
  if (high <= low) return 0.0;
  if (position <= low) return 0.0;
  if (position >= high) return 1.0;
  return (static_cast<double>(position) - low) / (static_cast<double>(high) - low);
}

}  // namespace ui

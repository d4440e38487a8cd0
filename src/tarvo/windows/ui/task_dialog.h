// Task dialogs: a dialog with a main instruction, a content text, an
// optional progress bar and a row of buttons, shown modally, that reports to
// one notification handler while it is open. The progress dialog, the error
// dialog and the command-line tool installer are task dialogs.
//
// The handler receives each notification with the dialog's host, through
// which it changes the open dialog (the messages of a task dialog window):
//
//   notification          argument                  handler's result
//   kDialogConstructed    -                         ignored
//   kCreated              -                         ignored
//   kButtonClicked        the button id             kResultOk closes the dialog
//                                                   with that id; kResultFalse
//                                                   keeps it open
//   kTimer                ms since the dialog was   kResultFalse starts the
//                         created or last reset     count again
//   kDestroyed            -                         ignored
//
// kTimer arrives about every 200 ms when the configuration asks for it. With
// kAllowCancellation, Esc and the close box click kIdCancel. A dialog
// without a handler closes on any button.

#ifndef TARVO_WINDOWS_UI_TASK_DIALOG_H_
#define TARVO_WINDOWS_UI_TASK_DIALOG_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace ui {

// Handler results.
inline constexpr int kResultOk = 0;
inline constexpr int kResultFalse = 1;

// Button ids that dialogs return.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

enum class TaskDialogNotification : int32_t {
  kCreated = 0,
  kButtonClicked = 2,
  kTimer = 4,
  kDestroyed = 5,
  kDialogConstructed = 7,
};

// The texts of an open dialog that a handler can replace.
enum class TaskDialogElement : int32_t {
  kContent = 0,
  kMainInstruction = 2,
};

enum TaskDialogFlags : uint32_t {
  // The main icon is the program's own.
  kUseMainIcon = 1u << 0,
  // Esc and the close box click kIdCancel.
  kAllowCancellation = 1u << 1,
  kShowProgressBar = 1u << 2,
  kCallbackTimer = 1u << 3,
};

enum TaskDialogCommonButtons : uint32_t {
  kOkButton = 1u << 0,
  kYesButton = 1u << 1,
  kNoButton = 1u << 2,
  kCancelButton = 1u << 3,
};

enum class TaskDialogIcon : int32_t {
  kNone = 0,
  kError = 1,
  kWarning = 2,
  kInformation = 3,
  // The program's icon.
  kApplication = 4,
};

// The messages that a handler sends to its open dialog. Valid from
// kDialogConstructed until kDestroyed, on the UI thread only.
class TaskDialogHost {
 public:
  // Progress bar range and position; a position outside the range is held
  // to it.
  virtual void set_progress_range(int low, int high) = 0;
  virtual void set_progress_position(int position) = 0;
  // Starts (or stops) the bar's moving marquee; an interval of 0 takes the
  // default speed.
  virtual void set_progress_marquee(bool start, int interval_ms) = 0;
  // UTF-8 text; invalid bytes show as replacement characters.
  virtual void set_element_text(TaskDialogElement element, const std::string& text) = 0;
  // Clicks the button: the handler gets kButtonClicked as for a user's click.
  virtual void click_button(int id) = 0;
  // The dialog's window, to own dialogs that the handler shows.
  virtual GtkWindow* window() = 0;

 protected:
  ~TaskDialogHost() = default;
};

using TaskDialogCallback =
    std::function<int(TaskDialogHost* host, TaskDialogNotification notification, int64_t argument)>;

struct TaskDialogButton {
  int id = 0;
  std::string text;
};

struct TaskDialogConfig {
  // The owner, disabled while the dialog is open; null for none.
  GtkWindow* parent = nullptr;
  uint32_t flags = 0;
  uint32_t common_buttons = 0;
  // Buttons of the dialog's own, before the common buttons.
  std::vector<TaskDialogButton> buttons;
  std::string window_title;
  std::string main_instruction;
  std::string content;
  TaskDialogIcon main_icon = TaskDialogIcon::kNone;
  // Width of the text area in dialog units; 0 lets the dialog choose.
  int width = 0;
  TaskDialogCallback callback;
};

// The share of the bar that `position` fills in low..high, 0 to 1; 0 for an
// empty range.
double progress_fraction(int low, int high, int position);

}  // namespace ui

#endif  // TARVO_WINDOWS_UI_TASK_DIALOG_H_

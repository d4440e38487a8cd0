// The dialogs of the desktop program and the one way out to other programs
// (opening an address), behind one replaceable interface: GTK's by default,
// a recording stand-in in tests (tests/testing/fake_dialogs.h), so that the
// windows' commands can be tested without a display.
//
//   if (ui::message_box(owner, text, "Orvalis AI", ui::kMbOk | ui::kMbIconError) ...
//   ui::FileChoice choice = ui::choose_file(owner, dialog);
//
// Texts are UTF-8. Paths are the file system's bytes, passed on unchanged.
// Everything here runs on the UI thread.

#ifndef TARVO_WINDOWS_UI_DIALOGS_H_
#define TARVO_WINDOWS_UI_DIALOGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarvo/windows/ui/task_dialog.h"

namespace ui {

// Message box styles: one button set and one icon, or-ed.
enum MessageBoxStyle : uint32_t {
  kMbOk = 0x0,
  kMbYesNo = 0x4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
};

// One entry of a file dialog's type list: "Orvalis 1 Files", "*.oq1".
struct FileFilter {
  std::string description;
  std::string pattern;
  bool operator==(const FileFilter&) const = default;
};

// The entries of a filter text of '|'-separated description and pattern
// pairs ended by "||": "Orvalis 1 Files|*.oq1||" gives one entry. A
// description without its pattern is dropped.
std::vector<FileFilter> parse_file_filter(std::string_view text);

// `path` with "." + extension added when its file name has none (a leading
// dot does not count as one); unchanged when `extension` is empty.
std::string with_default_extension(std::string path, std::string_view extension);

// A path for the user to read: valid UTF-8 whatever the file system's bytes
// (bytes that are not UTF-8 show as replacement characters).
std::string display_path(const std::string& path);
// The same for its file name alone.
std::string display_basename(const std::string& path);

// True for the addresses the program opens: http, https and mailto.
bool is_openable_url(std::string_view url);

struct FileDialog {
  enum class Kind { kOpen, kSave };
  Kind kind = Kind::kOpen;
  std::vector<FileFilter> filters;
  // The folder the dialog opens in; empty: the toolkit's choice.
  std::string folder;
  // Save: the file name proposed in the name field (the file system's
  // bytes); empty: none.
  std::string name;
  // Added to a chosen name without an extension, before any question about
  // replacing the file.
  std::string default_extension;
  // Save: asks before an existing file is replaced.
  bool overwrite_prompt = false;
};

struct FileChoice {
  enum class Status { kChosen, kCancelled, kFailed };
  Status status = Status::kCancelled;
  std::string path;
  // The dialog's error code when it failed.
  uint32_t error = 0;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows the task dialog modally; returns the id of the button that
  // closed it.
  virtual int task_dialog(const TaskDialogConfig& config) = 0;
  // Returns kIdOk, kIdYes or kIdNo.
  virtual int message_box(GtkWindow* owner, const std::string& text, const std::string& caption,
                          uint32_t style) = 0;
  virtual FileChoice choose_file(GtkWindow* owner, const FileDialog& dialog) = 0;
  // Called only with an address that is_openable_url accepts.
  virtual void open_url(const std::string& url) = 0;
};

// The dialogs of the process: GTK's unless set_dialogs installed others.
Dialogs& dialogs();
// Installs `dialogs` (not owned; null brings GTK's back) and returns the
// ones before.
Dialogs* set_dialogs(Dialogs* dialogs);

// Shorthands for dialogs().
int show_task_dialog(const TaskDialogConfig& config);
int message_box(GtkWindow* owner, const std::string& text, const std::string& caption, uint32_t style);
FileChoice choose_file(GtkWindow* owner, const FileDialog& dialog);
// The folder of the last file that choose_file gave (the file system's
// bytes); empty before the first. Setting it stands for such a choice.
const std::string& last_chosen_folder();
void set_last_chosen_folder(std::string folder);
// Opens the address with the desktop's handler for its scheme, without a
// shell. Any address but http, https and mailto is refused with an ERROR
// record; a handler that cannot be started is not reported to the user.
void open_url(const std::string& url);

}  // namespace ui

#endif  // TARVO_WINDOWS_UI_DIALOGS_H_

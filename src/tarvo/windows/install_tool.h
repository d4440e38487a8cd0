// The command-line tool installer: the Install Command Line Tool command
// (32787) of the main window. After the user confirms, it adds the program's
// directory, where the console program sits, to the user's PATH value in
// the program's settings store (settings_store.h) and says whether that
// worked. Three task dialogs, all owned by the window that got the command:
//
//   dialog         main instruction key                 buttons
//   confirmation   "windows_console_instruction"        101 Install, 102 Don't Install
//   success        "windows_console_success_instruction"  OK
//   failure        "windows_console_failure_instruction"  OK
//
// The PATH value is a list of entries separated by ':'. The directory counts
// as present only as a whole entry; an entry that merely starts with it (or
// holds it in other letter case) does not. A directory that holds the
// separator cannot be one entry and is refused; so is a value that is not
// text or is longer than kMaxPathBytes. Appending keeps the value's type
// (text that refers to other variables stays so) and never adds an empty
// entry, which a shell would read as the current directory.
//
// Everything runs on the UI thread; nothing needs administrator rights.

#ifndef TARVO_WINDOWS_INSTALL_TOOL_H_
#define TARVO_WINDOWS_INSTALL_TOOL_H_

#include <optional>
#include <string>

#include "tarvo/windows/settings_store.h"

typedef struct _GtkWindow GtkWindow;

namespace tarvo {

// The confirmation's buttons.
inline constexpr int kInstallButton = 101;
inline constexpr int kDontInstallButton = 102;
// The longest PATH value that is read and edited, in bytes.
inline constexpr size_t kMaxPathBytes = 4096;

// Where the PATH value lives in the settings store.
inline constexpr char kEnvironmentKey[] = "Environment";
inline constexpr char kPathName[] = "PATH";

// `path` with `directory` appended as a last entry, or nullopt when it is
// already one of its entries. Empty entries stay as they are; no empty entry
// is added.
std::optional<std::string> path_with_directory(const std::string& path, const std::string& directory);

// Adds `directory` to the PATH value of `store`, loading and saving the
// store's file. True when the directory is an entry afterwards (added now,
// or already there, in which case nothing is written); false when the store
// cannot be read or written, the value is not text or is too long, or the
// directory is empty or holds the separator.
bool add_directory_to_path(SettingsStore& store, const std::string& directory);

// The same for the program's directory and the user's settings store.
bool add_program_directory_to_path();

// True only when the user chose Install.
bool confirm_install_tool(GtkWindow* owner);
void show_install_tool_success(GtkWindow* owner);
void show_install_tool_failure(GtkWindow* owner);

}  // namespace tarvo

#endif  // TARVO_WINDOWS_INSTALL_TOOL_H_

// The command-line tool installer: the Install Command Line Tool command
// (32787) of the main window. After the user confirms, it adds the program's
// directory, where the console program sits, to the PATH of the user's
// session environment and says whether that worked. Three task dialogs, all
// owned by the window that got the command:
//
//   dialog         main instruction key                 buttons
//   confirmation   "windows_console_instruction"        101 Install, 102 Don't Install
//   success        "windows_console_success_instruction"  OK
//   failure        "windows_console_failure_instruction"  OK
//
// The session environment is the file of systemd's environment.d that the
// user's session manager reads when the user logs in, so the change reaches
// every program of the next session, terminals included (not the session
// that is running: the dialogs say so):
//
//   ~/.config/environment.d/60-orvalis-ai.conf
//   ($XDG_CONFIG_HOME in place of ~/.config when it holds an absolute path)
//   PATH=${PATH}:/opt/orvalis-ai
//
// The file's PATH lines ("PATH=...", blanks around the key allowed) are
// lists of entries separated by ':'. The directory counts as present only as
// a whole entry of one of them; an entry that merely starts with it (or
// holds it in other letter case) does not. Otherwise it is appended to the
// last PATH line, or a line "PATH=${PATH}:DIR" is added; every other line
// stays as it was. The file is written whole or not at all (a temporary file
// renamed over it), so a failure never leaves half a file.
//
// Refused, with an ERROR record and the failure dialog, the file untouched: a
// directory that cannot be one entry of that line (empty, relative, holding
// ':', '$', '\\', a control character, or ending in a blank, all of which
// the session manager would read differently), a PATH line longer than
// kMaxPathBytes, a file larger than kMaxEnvironmentFileBytes, and a file or
// folder that cannot be read or written.
//
// Everything runs on the UI thread; nothing needs administrator rights.

#ifndef TARVO_WINDOWS_INSTALL_TOOL_H_
#define TARVO_WINDOWS_INSTALL_TOOL_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GtkWindow GtkWindow;

namespace tarvo {

// The confirmation's buttons.
inline constexpr int kInstallButton = 101;
inline constexpr int kDontInstallButton = 102;
// The longest PATH value that is read and edited, in bytes.
inline constexpr size_t kMaxPathBytes = 4096;
// The largest environment file that is read and edited.
inline constexpr size_t kMaxEnvironmentFileBytes = 64 * 1024;

// `path` with `directory` appended as a last entry, or nullopt when it is
// already one of its entries. Empty entries stay as they are; no empty entry
// is added.
std::optional<std::string> path_with_directory(const std::string& path, const std::string& directory);

// The outcome of adding a directory to the PATH of an environment file's
// text.
struct EnvironmentEdit {
  enum class Result { kAdded, kPresent, kRefused };
  Result result = Result::kRefused;
  // kAdded: the new text of the whole file.
  std::string text;
  // kRefused: why, for the log.
  std::string error;
};
EnvironmentEdit add_path_entry(std::string_view environment, const std::string& directory);

// The file of the user's session environment that the installer edits, in
// the folder the session manager reads; "" when $XDG_CONFIG_HOME is not an
// absolute path and the user has no home folder.
std::string session_environment_file();

// Adds `directory` to the PATH of the environment file `file`, making the
// file and its folders (private to the user) when they are missing. True
// when the directory is an entry afterwards (added now, or already there, in
// which case nothing is written); false after an ERROR record when it was
// refused or the file could not be read or written.
[[nodiscard]] bool add_directory_to_path(const std::string& file, const std::string& directory);

// The same for the program's directory and the user's session environment.
[[nodiscard]] bool add_program_directory_to_path();

// True only when the user chose Install.
bool confirm_install_tool(GtkWindow* owner);
void show_install_tool_success(GtkWindow* owner);
void show_install_tool_failure(GtkWindow* owner);

}  // namespace tarvo

#endif  // TARVO_WINDOWS_INSTALL_TOOL_H_

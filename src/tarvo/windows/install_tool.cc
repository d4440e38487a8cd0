#include "tarvo/windows/install_tool.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "base/file_path.h"
#include "base/logging.h"
#include "base/output_file.h"
#include "base/platform_directory.h"
#include "base/posix_util.h"
#include "base/string_table.h"
#include "base/string_util.h"
#include "base/unique_fd.h"
#include "tarvo/windows/application.h"
#include "tarvo/windows/ui/dialogs.h"

namespace tarvo {
namespace {

constexpr char kSeparator = ':';
constexpr char kPathKey[] = "PATH";
// The value of a new PATH line: the session's PATH so far, then the entry.
constexpr char kInheritedPath[] = "${PATH}";
// Where the session environment lives: under the user's configuration
// folder, $XDG_CONFIG_HOME when that is an absolute path, else ~/.config (the
// session manager's own rule; a relative value is ignored there too).
constexpr char kConfigurationVariable[] = "XDG_CONFIG_HOME";
constexpr char kDefaultConfigurationFolder[] = ".config";
constexpr char kEnvironmentFolder[] = "environment.d";
constexpr char kEnvironmentFileName[] = "60-orvalis-ai.conf";

// A task dialog of the installer: the program's icon, Esc and the close box
// allowed, `buttons` or a single OK.
int show_installer_dialog(GtkWindow* owner, const char* instruction_key, const char* body_key,
                          std::vector<ui::TaskDialogButton> buttons) {
  base::StringTable& texts = base::StringTable::instance();
  ui::TaskDialogConfig config;
  config.parent = owner;
  config.flags = ui::kAllowCancellation | ui::kUseMainIcon;
  config.main_icon = ui::TaskDialogIcon::kApplication;
  config.window_title = texts.format("windows_console_title");
  config.main_instruction = texts.format(instruction_key);
  config.content = texts.format(body_key);
  config.buttons = std::move(buttons);
  if (config.buttons.empty()) config.common_buttons = ui::kOkButton;
  return ui::show_task_dialog(config);
}

// Why `directory` cannot stand as one entry of a PATH line that the session
// manager reads as written; empty when it can. The manager expands '$',
// takes '\' as an escape, ends the line at a line feed and drops blanks at
// its end.
std::string unfit_entry(const std::string& directory) {
  if (directory.empty() || directory.front() != '/') return "it is not an absolute path";
  for (unsigned char c : directory) {
    if (c == kSeparator) return "it holds the separator ':'";
    if (c == '$' || c == '\\') return "it holds '$' or '\\'";
    if (c < 0x20 || c == 0x7F) return "it holds a control character";
  }
  if (directory.back() == ' ') return "it ends in a blank";
  return {};
}

// One line of the file: where it starts and ends (without its line feed).
struct Line {
  size_t begin;
  size_t end;
};

// Where the value of a PATH assignment starts within `line` ("PATH=...",
// blanks around the key allowed); npos for any other line.
size_t path_value_start(std::string_view line) {
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::string_view::npos;
  if (base::trim(line.substr(0, equals)) != kPathKey) return std::string_view::npos;
  size_t value = equals + 1;
  while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
  return value;
}

// The whole file, at most `limit` bytes; a missing file is empty. False with
// the errno value (EFBIG for a larger file, EISDIR for a folder) otherwise.
bool read_environment_file(const std::string& path, std::string* text, int* error) {
  text->clear();
  base::UniqueFd fd(base::retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd.valid()) {
    *error = errno;
    return *error == ENOENT;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    *error = errno;
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  char buffer[4096];
  for (;;) {
    ssize_t count = base::retry_on_eintr([&] { return ::read(fd.get(), buffer, sizeof(buffer)); });
    if (count < 0) {
      *error = errno;
      return false;
    }
    if (count == 0) return true;
    if (static_cast<size_t>(count) > kMaxEnvironmentFileBytes - text->size()) {
      *error = EFBIG;
      return false;
    }
    text->append(buffer, static_cast<size_t>(count));
  }
}

// Makes `folder` and the folders above it that are missing, each 0700.
bool make_folders(const std::string& folder, int* error) {
  if (folder.empty() || base::FilePath::exists(folder)) return true;
  std::string parent = base::FilePath::dirname(folder);
  if (parent != folder && !make_folders(parent, error)) return false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = errno;
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> path_with_directory(const std::string& path, const std::string& directory) {
  for (const std::string& entry : base::split_any(path, std::string(1, kSeparator), true))
    if (entry == directory) return std::nullopt;
  if (path.empty() || path.back() == kSeparator) return path + directory;
  return path + kSeparator + directory;
}

EnvironmentEdit add_path_entry(std::string_view environment, const std::string& directory) {
  EnvironmentEdit edit;
  if (std::string why = unfit_entry(directory); !why.empty()) {
    edit.error = "\"" + directory + "\" cannot be a PATH entry: " + why;
    return edit;
  }
  std::vector<Line> lines;
  for (size_t begin = 0; begin < environment.size();) {
    size_t end = environment.find('\n', begin);
    if (end == std::string_view::npos) end = environment.size();
    lines.push_back({begin, end});
    begin = end + 1;
  }
  // The last PATH line and its value, which takes the new entry.
  std::optional<Line> last;
  std::string last_value;
  for (const Line& line : lines) {
    std::string_view text = environment.substr(line.begin, line.end - line.begin);
    size_t start = path_value_start(text);
    if (start == std::string_view::npos) continue;
    std::string value(text.substr(start));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() > kMaxPathBytes) {
      edit.error = "its PATH line is longer than " + std::to_string(kMaxPathBytes) + " bytes";
      return edit;
    }
    if (!path_with_directory(value, directory)) {
      edit.result = EnvironmentEdit::Result::kPresent;
      return edit;
    }
    last = line;
    last_value = std::move(value);
  }

  if (last) {
    edit.text = std::string(environment.substr(0, last->begin)) + kPathKey + "=" +
                *path_with_directory(last_value, directory) + std::string(environment.substr(last->end));
  } else {
    edit.text = std::string(environment);
    if (!edit.text.empty() && edit.text.back() != '\n') edit.text += '\n';
    edit.text += std::string(kPathKey) + "=" + kInheritedPath + kSeparator + directory + "\n";
  }
  edit.result = EnvironmentEdit::Result::kAdded;
  return edit;
}

std::string session_environment_file() {
  std::string configuration;
  if (const char* value = std::getenv(kConfigurationVariable);
      value != nullptr && base::FilePath::is_absolute(value)) {
    configuration = value;
  } else {
    const std::string home = base::platform_directory(base::kProfileDirectory);
    if (home.empty()) return {};
    configuration = base::FilePath::join(home, kDefaultConfigurationFolder);
  }
  return base::FilePath::join(base::FilePath::join(configuration, kEnvironmentFolder), kEnvironmentFileName);
}

bool add_directory_to_path(const std::string& file, const std::string& directory) {
  if (file.empty()) {
    LOG(ERROR) << "There is no home folder for the session environment";
    return false;
  }
  std::string text;
  int error = 0;
  if (!read_environment_file(file, &text, &error)) {
    LOG(ERROR) << "Unable to read " << file << ": " << base::errno_text(error);
    return false;
  }
  EnvironmentEdit edit = add_path_entry(text, directory);
  switch (edit.result) {
    case EnvironmentEdit::Result::kPresent:
      return true;
    case EnvironmentEdit::Result::kRefused:
      LOG(ERROR) << "Unable to add the program to the PATH of " << file << ": " << edit.error;
      return false;
    case EnvironmentEdit::Result::kAdded:
    default:
      break;
  }
  if (!make_folders(base::FilePath::dirname(file), &error) ||
      !base::write_output_file(file, edit.text, &error)) {
    LOG(ERROR) << "Unable to write " << file << ": " << base::errno_text(error);
    return false;
  }
  LOG(INFO) << "Added " << directory << " to the PATH of the next session in " << file;
  return true;
}

bool add_program_directory_to_path() {
  return add_directory_to_path(session_environment_file(), base::platform_directory(base::kProgramDirectory));
}

bool confirm_install_tool(GtkWindow* owner) {
  base::StringTable& texts = base::StringTable::instance();
  int button =
      show_installer_dialog(owner, "windows_console_instruction", "windows_console_body",
                            {{kInstallButton, texts.format("windows_console_button_install")},
                             {kDontInstallButton, texts.format("windows_console_button_dontinstall")}});
  return button == kInstallButton;
}

void show_install_tool_success(GtkWindow* owner) {
  show_installer_dialog(owner, "windows_console_success_instruction", "windows_console_success_body", {});
}

void show_install_tool_failure(GtkWindow* owner) {
  show_installer_dialog(owner, "windows_console_failure_instruction", "windows_console_failure_body", {});
}

int Application::OnInstallTool(GtkWindow* owner) {
  if (!confirm_install_tool(owner)) return 0;
  if (add_program_directory_to_path()) {
    show_install_tool_success(owner);
  } else {
    show_install_tool_failure(owner);
  }
  return 0;
}

}  // namespace tarvo

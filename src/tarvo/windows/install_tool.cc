#include "tarvo/windows/install_tool.h"

#include <vector>

#include "base/logging.h"
#include "base/platform_directory.h"
#include "base/string_table.h"
#include "base/string_util.h"
#include "tarvo/windows/application.h"
#include "tarvo/windows/ui/dialogs.h"

namespace tarvo {
namespace {

constexpr char kSeparator = ':';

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

}  // namespace

std::optional<std::string> path_with_directory(const std::string& path, const std::string& directory) {
  for (const std::string& entry : base::split_any(path, std::string(1, kSeparator), true))
    if (entry == directory) return std::nullopt;
  if (path.empty() || path.back() == kSeparator) return path + directory;
  return path + kSeparator + directory;
}

bool add_directory_to_path(SettingsStore& store, const std::string& directory) {
  if (directory.empty() || directory.find(kSeparator) != std::string::npos) {
    LOG(ERROR) << "The directory \"" << directory << "\" cannot be a PATH entry";
    return false;
  }
  std::string error;
  if (!store.load(&error)) {
    LOG(ERROR) << "The settings could not be read: " << error;
    return false;
  }
  SettingsStore::Value value;
  if (std::optional<SettingsStore::Value> stored = store.get(kEnvironmentKey, kPathName)) {
    if (stored->type == SettingsStore::Type::kDword) {
      LOG(ERROR) << "The PATH setting is not text";
      return false;
    }
    if (stored->data.size() > kMaxPathBytes) {
      LOG(ERROR) << "The PATH setting is longer than " << kMaxPathBytes << " bytes";
      return false;
    }
    value = *stored;
  }
  std::optional<std::string> extended = path_with_directory(value.data, directory);
  if (!extended) return true;
  value.data = *extended;
  store.set(kEnvironmentKey, kPathName, value);
  if (!store.save(&error)) {
    LOG(ERROR) << "The settings could not be written: " << error;
    return false;
  }
  LOG(INFO) << "Added " << directory << " to the PATH setting in " << store.path();
  return true;
}

bool add_program_directory_to_path() {
  SettingsStore store(SettingsStore::default_path());
  return add_directory_to_path(store, base::platform_directory(base::kProgramDirectory));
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

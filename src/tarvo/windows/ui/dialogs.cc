/*
 * Sends every dialog and address-opening call through a replaceable Dialogs object, a GTK one
 * built on first use by default. It adds the pure helpers those calls need: filter parsing,
 * default extensions, display names and the address check. choose_file keeps the folder of each
 * chosen file in a process-wide string that last_chosen_folder returns.
 */
#include "tarvo/windows/ui/dialogs.h"

#include <glib.h>

#include <utility>

#include "base/file_path.h"
#include "base/logging.h"
#include "base/string_util.h"
#include "tarvo/windows/ui/glib_ptr.h"
#include "tarvo/windows/ui/gtk_dialogs.h"

namespace ui {
namespace {

Dialogs* g_dialogs = nullptr;

// The folder of the last chosen file. UI thread only.
std::string& chosen_folder() {
  static std::string folder;
  return folder;
}

}  // namespace

// Each round takes a description up to the next '|' and a pattern up to the bar after it. An empty
// description, as the closing "||" gives, or a missing pattern stops the loop, so "A|*.a|B|*.b||"
// gives A and B.
std::vector<FileFilter> parse_file_filter(std::string_view text) {
  std::vector<FileFilter> filters;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t bar = text.find('|', pos);
    std::string_view description = text.substr(pos, bar == std::string_view::npos ? text.npos : bar - pos);
    if (bar == std::string_view::npos || description.empty()) break;
    size_t end = text.find('|', bar + 1);
    std::string_view pattern =
        text.substr(bar + 1, end == std::string_view::npos ? text.npos : end - bar - 1);
    if (pattern.empty()) break;
    filters.push_back({std::string(description), std::string(pattern)});
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return filters;
}

std::string with_default_extension(std::string path, std::string_view extension) {
  if (extension.empty()) return path;
  size_t slash = path.rfind('/');
  size_t name = slash == std::string::npos ? 0 : slash + 1;
  if (name == path.size()) return path;  // no file name to extend
  size_t dot = path.rfind('.');
  // Only a dot after the name's first character counts, so "/tmp/.profile" with "txt" becomes
  // "/tmp/.profile.txt".
  if (dot != std::string::npos && dot > name) return path;
  path += '.';
  path.append(extension);
  return path;
}

std::string display_path(const std::string& path) {
  GCharPtr name(g_filename_display_name(path.c_str()));
  // When GLib returns null, the path is shown with its invalid bytes replaced.
  return name ? std::string(name.get()) : base::to_valid_utf8(path);
}

std::string display_basename(const std::string& path) {
  GCharPtr name(g_filename_display_basename(path.c_str()));
  return name ? std::string(name.get()) : base::to_valid_utf8(path);
}

bool is_openable_url(std::string_view url) {
  std::string lower = base::to_lower(url.substr(0, 8));
  return base::starts_with(lower, "https://") || base::starts_with(lower, "http://") ||
         base::starts_with(lower, "mailto:");
}

Dialogs& dialogs() {
  if (g_dialogs) return *g_dialogs;
  // This is built only when nothing else is installed, and is then kept for the rest of the
  // process.
  static GtkDialogs gtk_dialogs;
  return gtk_dialogs;
}

Dialogs* set_dialogs(Dialogs* dialogs) {
  Dialogs* before = g_dialogs;
  g_dialogs = dialogs;
  return before;
}

int show_task_dialog(const TaskDialogConfig& config) { return dialogs().task_dialog(config); }

int message_box(GtkWindow* owner, const std::string& text, const std::string& caption, uint32_t style) {
  return dialogs().message_box(owner, text, caption, style);
}

FileChoice choose_file(GtkWindow* owner, const FileDialog& dialog) {
  FileChoice choice = dialogs().choose_file(owner, dialog);
  // Only a chosen, non-empty path updates the folder; a cancel or a failure keeps the previous
  // one.
  if (choice.status == FileChoice::Status::kChosen && !choice.path.empty())
    chosen_folder() = base::FilePath::dirname(choice.path);
  return choice;
}

const std::string& last_chosen_folder() { return chosen_folder(); }

void set_last_chosen_folder(std::string folder) { chosen_folder() = std::move(folder); }

void open_url(const std::string& url) {
  if (!is_openable_url(url)) {
    LOG(ERROR) << "Refusing to open the address \"" << base::to_valid_utf8(url) << "\"";
    return;
  }
  dialogs().open_url(url);
}

}  // namespace ui

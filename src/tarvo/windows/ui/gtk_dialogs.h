// GtkDialogs: the dialogs of dialogs.h built with GTK. Needs a started
// toolkit (initialize_toolkit). Task dialogs run in a nested main loop of
// their own, so the UI thread keeps serving call_on_ui_thread while one is
// open.

#ifndef TARVO_WINDOWS_UI_GTK_DIALOGS_H_
#define TARVO_WINDOWS_UI_GTK_DIALOGS_H_

#include <string>

#include "tarvo/windows/ui/dialogs.h"

namespace ui {

class GtkDialogs : public Dialogs {
 public:
  int task_dialog(const TaskDialogConfig& config) override;
  int message_box(GtkWindow* owner, const std::string& text, const std::string& caption,
                  uint32_t style) override;
  // A save dialog adds the default extension to a name without one and then
  // asks before it replaces an existing file; "No" goes back to the dialog.
  FileChoice choose_file(GtkWindow* owner, const FileDialog& dialog) override;
  void open_url(const std::string& url) override;
};

}  // namespace ui

#endif  // TARVO_WINDOWS_UI_GTK_DIALOGS_H_

// FrameWindow: a top-level window with a menu bar, a ribbon bar of command
// buttons and a content area, whose menus, buttons and keyboard accelerators
// all send integer command ids to one handler, on_command. The accelerators
// work while their window is the active one. Also the screen and icon
// helpers the windows share.
//
// Menu texts are written as the resources have them: '&' marks the
// mnemonic, a tab separates the shortcut shown at the right ("&Open\tCtrl+O").
//
// A subclass describes its frame (menu, accelerators, ribbon), makes its
// content in on_create and handles commands in on_command. When the window
// is destroyed (its close box, destroy(), or the program's end),
// on_destroy and then on_final_message run; a window that owns itself
// deletes itself in on_final_message.

#ifndef TARVO_WINDOWS_UI_WINDOW_H_
#define TARVO_WINDOWS_UI_WINDOW_H_

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvo/windows/ui/glib_ptr.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace ui {

struct MenuItem {
  // A separator.
  MenuItem() = default;
  // A command.
  MenuItem(std::string text, int id) : text(std::move(text)), id(id) {}
  // A menu of items.
  MenuItem(std::string text, std::vector<MenuItem> submenu)
      : text(std::move(text)), submenu(std::move(submenu)) {}

  static MenuItem separator() { return MenuItem(); }

  // The text with its '&' mnemonic and tab-separated shortcut; empty for a
  // separator.
  std::string text;
  int id = 0;
  std::vector<MenuItem> submenu;
};

// A menu or item text split for GTK: "&Open\tCtrl+O" gives the mnemonic
// label "_Open" and the shortcut "Ctrl+O"; "&&" is a literal '&' and '_'
// is doubled.
struct MenuText {
  std::string label;
  std::string shortcut;
  bool operator==(const MenuText&) const = default;
};
MenuText parse_menu_text(std::string_view text);

// The GTK accelerator name of a shortcut text: "Ctrl+O" -> "<Control>o",
// "Alt+F4" -> "<Alt>F4", "Ctrl+Shift+S" -> "<Control><Shift>s"; empty for a
// text that is no shortcut.
std::string gtk_accelerator_name(std::string_view shortcut);

// A keyboard accelerator: the shortcut text and the command it sends.
struct Accelerator {
  std::string shortcut;
  int id = 0;
};

struct RibbonCommand {
  int id = 0;
  std::string label;
  std::string tooltip;
};

struct RibbonGroup {
  std::string title;
  std::vector<RibbonCommand> commands;
};

class FrameWindow {
 public:
  FrameWindow() = default;
  virtual ~FrameWindow();
  FrameWindow(const FrameWindow&) = delete;
  FrameWindow& operator=(const FrameWindow&) = delete;

  // Makes the window, hidden: the frame, then the content of on_create. Call
  // once, on the UI thread with the toolkit started.
  void create();
  void show();
  // Moves the window to the middle of the screen's work area, at the size
  // it asks for.
  void centre();
  // Destroys the window, as its close box does; nothing without one.
  void destroy();

  // The GTK window; null before create and after the window is gone.
  GtkWindow* window() const { return window_; }
  // The frame whose window `window` is; null for any other window.
  static FrameWindow* from_window(GtkWindow* window);

  // The title, kept also while there is no window.
  void set_title(const std::string& title);
  const std::string& title() const { return title_; }

  // Routes a command id to on_command as the menus do. An exception that
  // escapes the handler is logged and shown in an error message box.
  void send_command(int id);

 protected:
  virtual std::vector<MenuItem> menu() const { return {}; }
  virtual std::vector<Accelerator> accelerators() const { return {}; }
  virtual std::vector<RibbonGroup> ribbon() const { return {}; }

  // The widget of the content area (the window owns it), or null.
  virtual GtkWidget* on_create() = 0;
  // True when the command was handled.
  virtual bool on_command(int id) = 0;
  virtual void on_destroy() {}
  virtual void on_final_message() {}

 private:
  static void on_window_destroyed(GtkWidget* widget, void* data);

  GtkWindow* window_ = nullptr;
  std::string title_;
};

// The screen's dots per inch for text (96 when there is no screen or it does
// not say). GTK sizes are logical pixels, which the toolkit itself scales by
// the monitor's scale factor, so that factor is not in here.
int screen_dpi();

// The work area of the primary monitor, in pixels; the whole screen when
// the monitor does not say.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
ScreenArea screen_work_area();

// The active top-level window, or null.
GtkWindow* active_window();

// The program's icon ("ui/ai-icon.png" of the archives) scaled to `size`
// pixels square, or null when the archive lacks it.
GObjectPtr<GdkPixbuf> application_icon(int size);

// The average character width and the height, in pixels, of the font that
// `widget` shows text in: the base of dialog units.
struct BaseUnits {
  int x = 0;
  int y = 0;
};
BaseUnits dialog_base_units(GtkWidget* widget);

}  // namespace ui

#endif  // TARVO_WINDOWS_UI_WINDOW_H_

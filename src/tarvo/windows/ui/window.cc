/*
 * Builds the GTK widgets of a FrameWindow and routes its menu items, ribbon buttons and
 * accelerators to send_command, together with the parsers that turn resource-style menu and
 * shortcut texts into GTK mnemonics and accelerator names. Each activatable widget carries its
 * command id as object data, and each accelerator closure carries a heap AcceleratorTarget, so one
 * callback per kind can find both the window and the id. From create until the window is destroyed
 * or the destructor runs, the GtkWindow holds a back pointer to its FrameWindow under kFrameKey.
 * The rest are screen, icon and font-metric helpers that the windows share.
 */
#include "tarvo/windows/ui/window.h"

#include <gtk/gtk.h>

#include <cctype>
#include <exception>
#include <memory>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "base/string_table.h"
#include "base/string_util.h"
#include "tarvo/windows/ui/dialogs.h"
#include "tarvo/windows/ui/layout.h"

namespace ui {
namespace {

// Object-data keys: the first holds the command id on each menu item and ribbon button, the second
// the FrameWindow behind a GtkWindow.
constexpr char kCommandIdKey[] = "orvalis-command-id";
constexpr char kFrameKey[] = "orvalis-frame-window";
// Asset path of the program icon, which load_icon looks up in base::AssetManager.
constexpr char kIconAsset[] = "ui/ai-icon.png";

// What an accelerator's closure carries.
struct AcceleratorTarget {
  FrameWindow* window;
  int id;
};

// Destroy notifier of each accelerator closure: it frees that closure's AcceleratorTarget when
// GLib finalizes the closure.
void free_accelerator_target(gpointer data, GClosure*) { delete static_cast<AcceleratorTarget*>(data); }

// Returning TRUE tells GTK the key press was handled, so it is not passed on.
gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  auto* target = static_cast<AcceleratorTarget*>(data);
  target->window->send_command(target->id);
  return TRUE;
}

// Shared by menu items ("activate") and ribbon buttons ("clicked"): the id comes from the widget's
// data, the window from the handler's user data.
void on_activate(GtkWidget* widget, gpointer window) {
  int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kCommandIdKey));
  static_cast<FrameWindow*>(window)->send_command(id);
}

GtkWidget* build_menu_item(const MenuItem& item, FrameWindow* window) {
  // An empty text makes a separator, which gets no id or handler.
  if (item.text.empty()) return gtk_separator_menu_item_new();
  MenuText text = parse_menu_text(item.text);
  GtkWidget* widget = gtk_menu_item_new_with_mnemonic(text.label.c_str());
  // An item with a submenu only opens it: it gets no command id, no handler and no shortcut label.
  if (!item.submenu.empty()) {
    GtkWidget* submenu = gtk_menu_new();
    for (const MenuItem& child : item.submenu)
      gtk_menu_shell_append(GTK_MENU_SHELL(submenu), build_menu_item(child, window));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
    return widget;
  }
  // Here the shortcut only labels the item; the key works only if accelerators() lists it too. An
  // unknown shortcut yields an empty name, key stays 0 and no label is shown.
  std::string accelerator = gtk_accelerator_name(text.shortcut);
  guint key = 0;
  GdkModifierType modifiers = static_cast<GdkModifierType>(0);
  if (!accelerator.empty()) gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
  if (key != 0)
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), key, modifiers);
  // GINT_TO_POINTER packs the int id into the data pointer, and on_activate unpacks it.
  g_object_set_data(G_OBJECT(widget), kCommandIdKey, GINT_TO_POINTER(item.id));
  g_signal_connect(widget, "activate", G_CALLBACK(on_activate), window);
  return widget;
}

GtkWidget* build_ribbon(const std::vector<RibbonGroup>& groups, FrameWindow* window) {
  // Each group becomes a framed row of flat buttons with a centred title, and the rows are packed
  // left to right. Texts pass through to_valid_utf8 because GTK takes UTF-8 strings.
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_name(bar, "ribbon");
  gtk_container_set_border_width(GTK_CONTAINER(bar), 4);
  for (const RibbonGroup& group : groups) {
    GtkWidget* frame = gtk_frame_new(base::to_valid_utf8(group.title).c_str());
    gtk_frame_set_label_align(GTK_FRAME(frame), 0.5f, 0.5f);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_container_set_border_width(GTK_CONTAINER(buttons), 2);
    for (const RibbonCommand& command : group.commands) {
      GtkWidget* button = gtk_button_new_with_label(base::to_valid_utf8(command.label).c_str());
      gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
      if (!command.tooltip.empty())
        gtk_widget_set_tooltip_text(button, base::to_valid_utf8(command.tooltip).c_str());
      g_object_set_data(G_OBJECT(button), kCommandIdKey, GINT_TO_POINTER(command.id));
      g_signal_connect(button, "clicked", G_CALLBACK(on_activate), window);
      gtk_box_pack_start(GTK_BOX(buttons), button, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(frame), buttons);
    gtk_box_pack_start(GTK_BOX(bar), frame, FALSE, FALSE, 0);
  }
  return bar;
}

// Decodes the icon asset as PNG from memory. It returns null without a log when the asset is
// missing or no loader can be made, and null with an error log when the bytes do not decode.
GdkPixbuf* load_icon() {
  base::AssetManager& assets = base::AssetManager::instance();
  if (!assets.has(kIconAsset)) return nullptr;
  std::string bytes = assets.get(kIconAsset)->to_string();
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf) g_object_ref(pixbuf);  // the loader's goes with it
  } else {
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
  if (!pixbuf) LOG(ERROR) << "The icon " << kIconAsset << " does not decode";
  return pixbuf;
}

}  // namespace

// Walks the label once: "&&" gives one '&', a '&' before another character gives GTK's mnemonic
// '_', a '&' at the very end is dropped, and '_' is doubled so GTK shows it literally. Only the
// first tab splits, so the shortcut keeps everything after it. Example: "E&xit\tAlt+F4" gives
// "E_xit" and "Alt+F4".
MenuText parse_menu_text(std::string_view text) {
  MenuText result;
  size_t tab = text.find('\t');
  if (tab != std::string_view::npos) result.shortcut = std::string(text.substr(tab + 1));
  // With no tab, tab is npos and substr keeps the whole text.
  std::string_view label = text.substr(0, tab);
  for (size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    if (c == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        result.label += '&';
        ++i;
      } else if (i + 1 < label.size()) {
        result.label += '_';
      }
    } else if (c == '_') {
      result.label += "__";
    } else {
      result.label += c;
    }
  }
  return result;
}

// Every part before the last is a modifier, matched case-insensitively, and any unknown modifier
// word empties the whole result. The key must be a single letter or digit (lowercased), F1 to F24,
// or an entry of kNamedKeys. Example: "Ctrl+Shift+S" gives "<Control><Shift>s".
std::string gtk_accelerator_name(std::string_view shortcut) {
  std::vector<std::string> parts = base::split(shortcut, '+');
  // An empty text or a trailing '+' leaves no last part or an empty one, so key[0] below is always
  // in range.
  if (parts.empty() || parts.back().empty()) return std::string();
  std::string name;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string modifier = base::to_lower(parts[i]);
    if (modifier == "ctrl" || modifier == "control") {
      name += "<Control>";
    } else if (modifier == "alt") {
      name += "<Alt>";
    } else if (modifier == "shift") {
      name += "<Shift>";
    } else {
      return std::string();
    }
  }
  const std::string& key = parts.back();
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return name;
  }
  // Function keys are "F" or "f" followed by one or two digits, read as a number, so "F04" also
  // gives "F4", while 0 and 25 to 99 are rejected. A lone "F" was already taken above as the
  // letter f.
  if ((key[0] == 'F' || key[0] == 'f') && key.size() <= 3 && key.size() >= 2) {
    int number = 0;
    for (size_t i = 1; i < key.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(key[i]))) return std::string();
      number = number * 10 + (key[i] - '0');
    }
    if (number < 1 || number > 24) return std::string();
    return name + "F" + std::to_string(number);
  }
  static const struct {
    const char* text;
    const char* gtk;
  } kNamedKeys[] = {{"del", "Delete"}, {"delete", "Delete"}, {"ins", "Insert"},   {"insert", "Insert"},
                    {"esc", "Escape"}, {"escape", "Escape"}, {"enter", "Return"}, {"home", "Home"},
                    {"end", "End"},    {"tab", "Tab"},       {"space", "space"}};
  // Named keys match case-insensitively; an unlisted name such as "Banana" gives an empty result.
  std::string lower = base::to_lower(key);
  for (const auto& named : kNamedKeys)
    if (lower == named.text) return name + named.gtk;
  return std::string();
}

// Null for a null window or one never given a frame. The key is cleared on destroy and in the
// destructor, so a frame that is gone is not returned.
FrameWindow* FrameWindow::from_window(GtkWindow* window) {
  return window ? static_cast<FrameWindow*>(g_object_get_data(G_OBJECT(window), kFrameKey)) : nullptr;
}

// Clears the back pointer and drops this object's handlers on the window before destroying it. As
// a result on_window_destroyed does not call the virtual on_destroy and on_final_message on an
// object being destructed; those hooks run only when the window goes first.
FrameWindow::~FrameWindow() {
  if (window_) {
    g_object_set_data(G_OBJECT(window_), kFrameKey, nullptr);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    window_ = nullptr;
  }
}

// The back pointer is set before anything is built, so from_window already works inside on_create.
// Menu bar, ribbon and content stack top to bottom, and only the content expands. show_all reaches
// the column only, so the window stays hidden until show.
void FrameWindow::create() {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_set_data(G_OBJECT(window_), kFrameKey, this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&FrameWindow::on_window_destroyed), this);
  gtk_window_set_title(window_, base::to_valid_utf8(title_).c_str());
  // A 64-pixel icon, skipped when the archive has none; the GObjectPtr drops this reference once
  // GTK has taken its own.
  if (GObjectPtr<GdkPixbuf> icon = application_icon(64)) gtk_window_set_icon(window_, icon.get());

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), column);

  std::vector<MenuItem> items = menu();
  if (!items.empty()) {
    GtkWidget* bar = gtk_menu_bar_new();
    gtk_widget_set_name(bar, "menu");
    for (const MenuItem& item : items)
      gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_menu_item(item, this));
    gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
  }

  std::vector<Accelerator> keys = accelerators();
  if (!keys.empty()) {
    GtkAccelGroup* group = gtk_accel_group_new();
    for (const Accelerator& key : keys) {
      guint keyval = 0;
      GdkModifierType modifiers = static_cast<GdkModifierType>(0);
      std::string name = gtk_accelerator_name(key.shortcut);
      if (!name.empty()) gtk_accelerator_parse(name.c_str(), &keyval, &modifiers);
      // keyval stays 0 when the name is empty or GTK cannot parse it. Such an accelerator is
      // logged and skipped, and the others still bind.
      if (keyval == 0) {
        LOG(ERROR) << "Unknown shortcut " << key.shortcut;
        continue;
      }
      // Each closure owns its own AcceleratorTarget, which free_accelerator_target deletes.
      GClosure* closure = g_cclosure_new(G_CALLBACK(on_accelerator), new AcceleratorTarget{this, key.id},
                                         free_accelerator_target);
      gtk_accel_group_connect(group, keyval, modifiers, GTK_ACCEL_VISIBLE, closure);
    }
    gtk_window_add_accel_group(window_, group);
    // The window keeps its own reference to the group, so this one is released.
    g_object_unref(group);
  }

  std::vector<RibbonGroup> groups = ribbon();
  if (!groups.empty()) gtk_box_pack_start(GTK_BOX(column), build_ribbon(groups, this), FALSE, FALSE, 0);

  if (GtkWidget* content = on_create()) gtk_box_pack_start(GTK_BOX(column), content, TRUE, TRUE, 0);
  gtk_widget_show_all(column);
}

void FrameWindow::show() {
  if (window_) gtk_widget_show(GTK_WIDGET(window_));
}

// Uses the window's natural size, which depends on the content built by create; does nothing
// before create.
void FrameWindow::centre() {
  if (!window_) return;
  GtkRequisition size;
  gtk_widget_get_preferred_size(GTK_WIDGET(window_), nullptr, &size);
  ScreenArea area = screen_work_area();
  Point origin = centred_origin({area.x, area.y, area.width, area.height}, {size.width, size.height});
  gtk_window_move(window_, origin.x, origin.y);
}

// Goes through the destroy signal, so on_destroy and on_final_message run and the object may
// already be deleted when this returns.
void FrameWindow::destroy() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void FrameWindow::set_title(const std::string& title) {
  title_ = title;
  if (window_) gtk_window_set_title(window_, base::to_valid_utf8(title_).c_str());
}

void FrameWindow::send_command(int id) {
  // The handler may destroy this window and with it this object (Close), so
  // the owner for an error message is watched, not read from a member.
  GtkWindow* owner = window_;
  // GLib sets owner to null if the window is finalized while the handler runs, so the message box
  // then gets a null owner rather than a stale one.
  if (owner) g_object_add_weak_pointer(G_OBJECT(owner), reinterpret_cast<gpointer*>(&owner));
  std::string failure;
  try {
    // A false return is only logged; it is not treated as a failure.
    if (!on_command(id)) LOG(INFO) << "No handler for command " << id;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  // Removed only while owner is still set; once the window has been finalized, GLib has already
  // dropped the weak pointer.
  if (owner) g_object_remove_weak_pointer(G_OBJECT(owner), reinterpret_cast<gpointer*>(&owner));
  // Nothing from here on reads a member, because the handler may have deleted this object.
  if (failure.empty()) return;
  LOG(ERROR) << "Command " << id << " failed: " << failure;
  // The text is the string-table entry windows_error_exception, formatted with the exception's
  // message.
  message_box(owner, base::StringTable::instance().format("windows_error_exception", failure), "Orvalis AI",
              kMbOk | kMbIconError);
}

// Runs on the window's destroy signal. It clears the back pointer and window_ first, so the hooks
// and anything they call see no window, and only then calls the subclass hooks.
void FrameWindow::on_window_destroyed(GtkWidget* widget, void* data) {
  auto* self = static_cast<FrameWindow*>(data);
  g_object_set_data(G_OBJECT(widget), kFrameKey, nullptr);
  self->window_ = nullptr;
  self->on_destroy();
  self->on_final_message();  // may delete the object: nothing after this
}

// Rounds to the nearest whole dpi, so 96.4 gives 96 and 120.6 gives 121. A non-positive
// resolution, which GDK reports when none is set, falls back to kBaseDpi.
int screen_dpi() {
  GdkScreen* screen = gdk_screen_get_default();
  double resolution = screen ? gdk_screen_get_resolution(screen) : -1.0;
  return resolution > 0 ? static_cast<int>(resolution + 0.5) : kBaseDpi;
}

// Prefers the primary monitor, then the first one; with no display or no monitor the area stays
// all zero.
ScreenArea screen_work_area() {
  ScreenArea area;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return area;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return area;
  GdkRectangle rect;
  gdk_monitor_get_workarea(monitor, &rect);
  return {rect.x, rect.y, rect.width, rect.height};
}

// Returns the first toplevel in GTK's list that is both active and visible. Only the list itself
// is freed here, because its windows are not referenced by it.
GtkWindow* active_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_window_is_active(window) && gtk_widget_get_visible(GTK_WIDGET(window))) {
      active = window;
      break;
    }
  }
  g_list_free(windows);
  return active;
}

GObjectPtr<GdkPixbuf> application_icon(int size) {
  // Decoded once, on the first call, and kept for the process. A failed load stays null, so every
  // later call returns null too; otherwise each call returns a freshly scaled square copy owned by
  // the caller.
  static GdkPixbuf* icon = load_icon();  // the process's, never given back
  if (!icon || size <= 0) return nullptr;
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_BILINEAR));
}

// Measures the 52 letters A-Z and a-z. width / 26 is twice the average character width, and (w +
// 1) / 2 halves it, rounding .5 up. Example: a layout 377 pixels wide gives 377 / 26 = 14, then
// (14 + 1) / 2 = 7.
BaseUnits dialog_base_units(GtkWidget* widget) {
  GObjectPtr<PangoLayout> layout(
      gtk_widget_create_pango_layout(widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout.get(), &width, &height);
  return {(width / 26 + 1) / 2, height};
}

}  // namespace ui

// Helpers of the desktop widget tests: running the UI thread's loop until
// something happens, finding widgets by name, and screenshots.
//
//   ASSERT_TRUE(test_support::pump_until([&] { return done; }));
//   GtkWidget* label = test_support::find_widget(GTK_WIDGET(window), "content");
//   test_support::save_screenshot(window, "progress-dialog");

#ifndef TESTING_GTK_TEST_UTIL_H_
#define TESTING_GTK_TEST_UTIL_H_

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "base/file_path.h"

namespace test_support {

// Runs the default main context until `done` holds; false after `seconds`.
inline bool pump_until(const std::function<bool()>& done, double seconds = 30.0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// Lets pending drawing and events run for `seconds`.
inline void pump_for(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  pump_until([&] { return std::chrono::steady_clock::now() > end; }, seconds + 1.0);
}

// The first widget named `name` under `root` (root included), or null.
inline GtkWidget* find_widget(GtkWidget* root, const std::string& name) {
  if (!root) return nullptr;
  const char* own = gtk_widget_get_name(root);
  if (own && name == own) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* item = children; item && !found; item = item->next)
    found = find_widget(GTK_WIDGET(item->data), name);
  g_list_free(children);
  return found;
}

// The top-level window named `name` (gtk_widget_set_name), or null.
inline GtkWindow* find_toplevel(const std::string& name) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item && !found; item = item->next) {
    const char* own = gtk_widget_get_name(GTK_WIDGET(item->data));
    if (own && name == own && gtk_widget_get_visible(GTK_WIDGET(item->data))) found = GTK_WINDOW(item->data);
  }
  g_list_free(windows);
  return found;
}

// Delivers a press and release of `keyval` to `window` as if it had the
// keyboard focus (a virtual screen has no window manager to give it).
inline void send_key(GtkWindow* window, guint keyval,
                     GdkModifierType state = static_cast<GdkModifierType>(0)) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gdk_window_get_display(surface);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(surface));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

// Saves what `window` shows as ORVALIS_SCREENSHOT_DIR/<name>.png when that
// variable is set; the path written, or empty.
inline std::string save_screenshot(GtkWindow* window, const std::string& name) {
  const char* dir = std::getenv("ORVALIS_SCREENSHOT_DIR");
  GdkWindow* surface = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (!dir || !*dir || !surface) return std::string();
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface),
                                                 gdk_window_get_height(surface));
  if (!pixbuf) return std::string();
  std::string path = base::FilePath::join(dir, name + ".png");
  bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved ? path : std::string();
}

}  // namespace test_support

#endif  // TESTING_GTK_TEST_UTIL_H_

// Owners for what GLib and GTK hand out: a text to be freed with g_free, and
// a reference to a GObject to be given back with g_object_unref. Each takes
// over what it is given and lets it go when it goes, also when an exception
// passes:
//
//   ui::GCharPtr name(g_filename_display_name(path));   // g_free'd
//   ui::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
//
// Null is allowed and does nothing. A floating reference (a widget not yet
// in a container) is no owned reference: sink it first or do not use these.

#ifndef TARVO_WINDOWS_UI_GLIB_PTR_H_
#define TARVO_WINDOWS_UI_GLIB_PTR_H_

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace ui {

struct GFreeDeleter {
  void operator()(void* block) const { g_free(block); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GObjectUnrefDeleter {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnrefDeleter>;

}  // namespace ui

#endif  // TARVO_WINDOWS_UI_GLIB_PTR_H_

/*
 * Builds and runs the about box with GTK. DoModal makes a modal, fixed-size dialog centred on its
 * owner or on the screen. It places the application icon, when there is one, beside two
 * left-aligned labels from version_text and notice_text. It then sizes the box from dialog units,
 * blocks in gtk_dialog_run until the box ends, and destroys it.
 */
#include "tarvo/windows/about_dialog.h"

#include <gtk/gtk.h>

#include "tarvo/build_info.h"
#include "tarvo/windows/ui/layout.h"
#include "tarvo/windows/ui/task_dialog.h"
#include "tarvo/windows/ui/window.h"

namespace tarvo {
namespace {

// Edge length in pixels asked of ui::application_icon; when no icon comes back, the row holds only
// the two labels.
constexpr int kIconPixels = 32;

}  // namespace

std::string AboutDialog::version_text() { return "Orvalis AI " + BuildInfo::instance().version; }

std::string AboutDialog::notice_text() { return "Copyright (C) Orvalis. All rights reserved."; }

int AboutDialog::DoModal(GtkWindow* owner) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_widget_set_name(dialog, "about");
  gtk_window_set_title(GTK_WINDOW(dialog), "About");
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  // Transient-for keeps the box above its owner and lets it be centred on that window; with no
  // owner the box is centred on the screen instead.
  if (owner) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), owner);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  }

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_container_set_border_width(GTK_CONTAINER(row), 12);
  if (ui::GObjectPtr<GdkPixbuf> icon = ui::application_icon(kIconPixels)) {
    GtkWidget* image = gtk_image_new_from_pixbuf(icon.get());
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
  }
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  GtkWidget* version = gtk_label_new(version_text().c_str());
  gtk_widget_set_name(version, "version");
  gtk_label_set_xalign(GTK_LABEL(version), 0.0f);
  GtkWidget* notice = gtk_label_new(notice_text().c_str());
  gtk_widget_set_name(notice, "notice");
  gtk_label_set_xalign(GTK_LABEL(notice), 0.0f);
  gtk_box_pack_start(GTK_BOX(texts), version, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(texts), notice, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), texts, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);

  GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", ui::kIdOk);
  gtk_widget_set_can_default(ok, TRUE);
  gtk_widget_grab_default(ok);

  // The kWidth by kHeight dialog units become pixels through base units measured on this dialog,
  // so the default size depends on the dialog rather than on fixed pixels.
  ui::BaseUnits base = ui::dialog_base_units(dialog);
  ui::Size size = ui::dialog_units_to_pixels({kWidth, kHeight}, base.x, base.y);
  gtk_window_set_default_size(GTK_WINDOW(dialog), size.width, size.height);
  gtk_widget_show_all(dialog);

  // OK, Esc and the close box all end the box the same way.
  gtk_dialog_run(GTK_DIALOG(dialog));
  // gtk_dialog_run returns for every way of ending, so the widget is destroyed here each time, and
  // 0 comes back whatever the response was.
  gtk_widget_destroy(dialog);
  return 0;
}

}  // namespace tarvo

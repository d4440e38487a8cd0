/*
 * Builds the splash window: it picks the image for the screen's dpi and converts its RGBA rows
 * into a premultiplied cairo ARGB32 surface. It then shows an undecorated, unresizable window
 * centred in the work area. on_draw paints the surface on each redraw, and on_destroyed clears
 * window_, which is how close and the destructor tell an open window from a closed one.
 */
#include "tarvo/windows/splash_window.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include "base/asset_manager.h"
#include "base/error.h"
#include "base/image.h"
#include "tarvo/windows/ui/layout.h"
#include "tarvo/windows/ui/window.h"

namespace tarvo {
namespace {

constexpr char kImageName[] = "ai-splash-standard";
// Row alignment of the decoded image.
constexpr int kRowAlignment = 256;

}  // namespace

// Thresholds are checked from the highest down, so 150 dpi gives "1.5x" and 96 gives "1x".
std::string SplashWindow::scale_text(int dpi) {
  if (dpi >= 192) return "2x";
  if (dpi >= 144) return "1.5x";
  if (dpi >= 120) return "1.25x";
  return "1x";
}

std::string SplashWindow::asset_name(int dpi) {
  return std::string("ui/") + kImageName + "@" + scale_text(dpi) + ".png";
}

uint32_t SplashWindow::argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | uint32_t{b};
}

uint32_t SplashWindow::premultiplied_argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto scale = [a](uint8_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
  return argb(scale(r), scale(g), scale(b), a);
}

SplashWindow::SplashWindow() {
  base::Image<unsigned char> image = base::AssetManager::instance().load_image(
      asset_name(ui::screen_dpi()), base::kImageFormatStored, kRowAlignment);
  BASE_CHECK(image.channels() == 4);
  width_ = image.width();
  height_ = image.height();

  image_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_));
  BASE_CHECK(cairo_surface_status(image_.get()) == CAIRO_STATUS_SUCCESS);
  // The surface is flushed before its memory is written directly and marked dirty afterwards, so
  // cairo neither holds pending drawing nor keeps stale cached contents.
  cairo_surface_flush(image_.get());
  unsigned char* pixels = cairo_image_surface_get_data(image_.get());
  int stride = cairo_image_surface_get_stride(image_.get());
  // Rows are copied one at a time because the decoded image's stride follows kRowAlignment, while
  // cairo picks its own stride.
  for (int y = 0; y < height_; ++y) {
    const unsigned char* from = image.data() + static_cast<size_t>(y) * image.stride();
    auto* to = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * stride);
    // Source bytes are read as R, G, B, A and stored as one native-endian word, the layout
    // CAIRO_FORMAT_ARGB32 uses.
    for (int x = 0; x < width_; ++x, from += 4)
      to[x] = premultiplied_argb(from[0], from[1], from[2], from[3]);
  }
  cairo_surface_mark_dirty(image_.get());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(window);
  gtk_widget_set_name(window, "splash");
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_resizable(window_, FALSE);
  gtk_window_set_skip_taskbar_hint(window_, TRUE);
  gtk_window_set_skip_pager_hint(window_, TRUE);
  gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  GdkScreen* screen = gtk_widget_get_screen(window);
  GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
  // Transparency needs both an RGBA visual and a running compositor; otherwise the default visual
  // stays and on_draw paints white behind the image.
  composited_ = visual && gdk_screen_is_composited(screen);
  if (composited_) gtk_widget_set_visual(window, visual);
  gtk_widget_set_app_paintable(window, TRUE);
  gtk_widget_set_size_request(window, width_, height_);
  // Both handlers receive this as data, so the object must outlive the window or close it first,
  // which the destructor does.
  g_signal_connect(window, "draw", G_CALLBACK(&SplashWindow::on_draw), this);
  g_signal_connect(window, "destroy", G_CALLBACK(&SplashWindow::on_destroyed), this);

  ui::ScreenArea area = ui::screen_work_area();
  ui::Point origin = ui::centred_origin({area.x, area.y, area.width, area.height}, {width_, height_});
  gtk_window_move(window_, origin.x, origin.y);
  centred_ = true;
  gtk_widget_show(window);
}

void SplashWindow::SurfaceDeleter::operator()(cairo_surface_t* surface) const {
  cairo_surface_destroy(surface);
}

SplashWindow::~SplashWindow() { close(); }

void SplashWindow::close() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

int SplashWindow::on_draw(GtkWidget*, cairo_t* cairo, void* data) {
  auto* self = static_cast<SplashWindow*>(data);
  if (self->composited_) {
    // SOURCE replaces the window's pixels, alpha included, so transparent parts of the image stay
    // transparent instead of blending over older contents.
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  } else {
    // Without a compositor the transparent parts show the window colour.
    cairo_set_source_rgb(cairo, 1.0, 1.0, 1.0);
    cairo_paint(cairo);
    cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  }
  cairo_set_source_surface(cairo, self->image_.get(), 0, 0);
  cairo_paint(cairo);
  return TRUE;
}

void SplashWindow::on_destroyed(GtkWidget*, void* data) {
  // Nulling window_ lets close and the destructor skip a window that is already destroyed, whoever
  // destroyed it.
  static_cast<SplashWindow*>(data)->window_ = nullptr;
}

}  // namespace tarvo

// SplashWindow: the borderless window that shows the splash image while the
// desktop program starts. Start-up makes it before the main window and
// closes it once the main window exists.
//
// The image is the archive's "ui/ai-splash-standard@<scale>.png" for the
// screen's scale, an RGBA image shown with its own transparency (on a
// screen that composites windows; elsewhere over the window colour),
// centred on the screen and exactly as large as the image.

#ifndef TARVO_WINDOWS_SPLASH_WINDOW_H_
#define TARVO_WINDOWS_SPLASH_WINDOW_H_

#include <cstdint>
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace tarvo {

class SplashWindow {
 public:
  // Loads the image and shows the window at once. Throws what the asset
  // manager throws for a missing or undecodable image, and
  // base::CheckException "image.channels() == 4" for an image without
  // transparency. UI thread, toolkit started.
  SplashWindow();
  ~SplashWindow();
  SplashWindow(const SplashWindow&) = delete;
  SplashWindow& operator=(const SplashWindow&) = delete;

  // Closes the window (start-up does this once the main window exists);
  // nothing when it is closed already.
  void close();

  // Null once closed.
  GtkWindow* window() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // "2x" from 192 dots per inch up, "1.5x" from 144, "1.25x" from 120, else
  // "1x".
  static std::string scale_text(int dpi);
  // "ui/ai-splash-standard@" + scale_text(dpi) + ".png".
  static std::string asset_name(int dpi);
  // A pixel's bytes as one ARGB value: a << 24 | r << 16 | g << 8 | b.
  static uint32_t argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  // The same with the colour multiplied by the alpha, as the screen draws
  // it.
  static uint32_t premultiplied_argb(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

 private:
  static int on_draw(GtkWidget* widget, cairo_t* cairo, void* data);
  static void on_destroyed(GtkWidget* widget, void* data);

  struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const;
  };

  std::unique_ptr<cairo_surface_t, SurfaceDeleter> image_;
  GtkWindow* window_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool centred_ = false;
  bool composited_ = false;
};

}  // namespace tarvo

#endif  // TARVO_WINDOWS_SPLASH_WINDOW_H_

// AboutDialog: the modal about box with the program's icon, its name and
// version ("Orvalis AI 1.8.0") and the maker's notice. OK, Esc and the close
// box end it.

#ifndef TARVO_WINDOWS_ABOUT_DIALOG_H_
#define TARVO_WINDOWS_ABOUT_DIALOG_H_

#include <string>

typedef struct _GtkWindow GtkWindow;

namespace tarvo {

class AboutDialog {
 public:
  // Dialog units of the box.
  static constexpr int kWidth = 230;
  static constexpr int kHeight = 75;

  // "Orvalis AI", a blank and the build's version.
  static std::string version_text();
  static std::string notice_text();

  // Shows the box modally over `owner` (centred on it; on the screen when it
  // is null) and returns 0 when it has ended. UI thread.
  int DoModal(GtkWindow* owner);
};

}  // namespace tarvo

#endif  // TARVO_WINDOWS_ABOUT_DIALOG_H_

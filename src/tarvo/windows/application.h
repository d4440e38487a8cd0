// Application: the desktop program's one object for the commands that more
// than one window offers: Open, Exit, About and the product's web pages. The
// main window and every results window send the same command ids to the
// same handlers:
//
//   handler                          id     menu text
//   OnOpen (owner window)            32780  "&Open\tCtrl+O"
//   OnExit                           32779  "E&xit\tAlt+F4"
//   OnAbout                          32778  "&About"
//   OnLicense                        32777  "&License"
//   OnAcknowledgements               32794  "A&cknowledgements"
//   OnNews                           32775  "Latest &News..."
//   OnSendFeedback                   32776  "&Send Feedback..."
//   OnHelp                           32800  (ribbon "Help")
//   OnInstallTool (owner window)     32787  "&Install Command Prompt Tool"
//
// (OnInstallTool is defined with the tool's installer, install_tool.cc.) Each
// handler returns 0, the result of its command. Start-up makes the object
// before any window and publishes it in instance_; it is never destroyed.
// Everything here runs on the UI thread.

#ifndef TARVO_WINDOWS_APPLICATION_H_
#define TARVO_WINDOWS_APPLICATION_H_

#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace ui {
class CommandMap;
}

namespace tarvo {

class MainWindow;

class Application {
 public:
  // Command ids.
  static constexpr int kOpen = 32780;
  static constexpr int kExit = 32779;
  static constexpr int kAbout = 32778;
  static constexpr int kLicense = 32777;
  static constexpr int kAcknowledgements = 32794;
  static constexpr int kNews = 32775;
  static constexpr int kSendFeedback = 32776;
  static constexpr int kHelp = 32800;
  static constexpr int kInstallTool = 32787;

  // The product's pages and feedback address.
  static const char kLicenseUrl[];
  static const char kAcknowledgementsUrl[];
  static const char kNewsUrl[];
  static const char kHelpUrl[];
  static const char kFeedbackUrl[];

  // The object of the process, set once by start-up.
  static Application* instance_;

  // A window's command handler that calls `handler` on instance_ (only an
  // ERROR record when there is none yet), for the windows' command maps.
  static std::function<int()> route(int (Application::*handler)());
  // The same for a handler that takes the window that got the command;
  // `owner` gives that window when the command arrives.
  static std::function<int()> route(int (Application::*handler)(GtkWindow*),
                                    std::function<GtkWindow*()> owner);
  // Adds About, Send Feedback, License, Acknowledgements, News and Help, in
  // that order, to a window's command map.
  static void route_help_commands(ui::CommandMap& commands);

  // Asks for a saved result file and shows it in a new results window.
  // Cancelling shows nothing; a failed dialog, a file that is no result
  // document and one whose content no longer matches its checksum each
  // show a message box and open nothing.
  int OnOpen(GtkWindow* owner);
  // Asks, then adds the program's directory to the user's PATH setting and
  // says whether that worked (install_tool.h).
  int OnInstallTool(GtkWindow* owner);
  // Ends the message loop with exit code 0; open results windows end with
  // the program.
  int OnExit();
  // The about box, modal, owned by the active window.
  int OnAbout();
  // Each opens its address with the desktop's handler; nothing is shown
  // when none can open it.
  int OnLicense();
  int OnAcknowledgements();
  int OnNews();
  int OnSendFeedback();
  int OnHelp();

  // The main window (start-up's), owned for the life of the process.
  MainWindow* main_window_ = nullptr;
};

}  // namespace tarvo

#endif  // TARVO_WINDOWS_APPLICATION_H_

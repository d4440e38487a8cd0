// DesktopProgram: the desktop program "Orvalis AI" from start to end.
//
//   tarvo::DesktopProgram program;
//   if (int code = program.start(tarvo::run_inference_benchmark<tarvo::BackendDriver>)) return code;
//   return program.run();
//
// start() prepares the process in this order: the toolkit on the calling
// thread (the UI thread from then on), the benchmark core's one-time
// start-up with default options (log level, both archives), the
// Application object, the splash window, then the main window, made and
// filled while the splash shows; the splash closes and the main window is
// centred and shown. run() runs the message loop until it ends: through
// Exit, or because the main window was destroyed (its close box, Alt+F4).
//
// The program reads no command line and keeps no settings of its own. The
// embedded browser of the results window needs no per-program setting, so
// nothing is written for it at start-up.
//
// start() returns 0, or the exit code of a start that failed, after
// reporting why:
//   1  no display (a line on the error stream);
//      an archive that cannot be loaded (an error record and a message
//      box with the reason);
//      a main window that cannot be made, a child control included (an
//      error record).
// A splash image that cannot be shown is only recorded: the program runs on
// without it.
//
// Everything here runs on the UI thread. The object owns the windows it
// made; destroying it after run() closes them.

#ifndef TARVO_WINDOWS_DESKTOP_PROGRAM_H_
#define TARVO_WINDOWS_DESKTOP_PROGRAM_H_

#include <memory>

#include "tarvo/console/flags.h"
#include "tarvo/windows/application.h"
#include "tarvo/windows/main_window.h"

namespace tarvo {

class SplashWindow;

class DesktopProgram {
 public:
  DesktopProgram();
  ~DesktopProgram();
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;

  // Start-up as above, with `run` as the main window's benchmark run.
  int start(MainWindow::RunFunction run);
  // The message loop; the program's exit code, 0.
  int run();

  MainWindow& main_window() { return main_window_; }
  Application& application() { return application_; }

 private:
  // The options the core starts with: the defaults only.
  Flags flags_;
  Application application_;
  std::unique_ptr<SplashWindow> splash_;
  MainWindow main_window_;
};

}  // namespace tarvo

#endif  // TARVO_WINDOWS_DESKTOP_PROGRAM_H_

/*
 * Carries out DesktopProgram's start-up, its message loop and its tear-down.
 */
#include "tarvo/windows/desktop_program.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "base/logging.h"
#include "tarvo/console/console.h"
#include "tarvo/windows/splash_window.h"
#include "tarvo/windows/ui/dialogs.h"
#include "tarvo/windows/ui/ui_thread.h"

namespace tarvo {
namespace {

constexpr char kProductName[] = "Orvalis AI";

}  // namespace

DesktopProgram::DesktopProgram() = default;

// The main window is torn down before the splash. The shared instance pointer is cleared only if
// it still points at this program's Application.
DesktopProgram::~DesktopProgram() {
  main_window_.destroy();
  splash_.reset();
  if (Application::instance_ == &application_) Application::instance_ = nullptr;
}

int DesktopProgram::start(MainWindow::RunFunction run) {
  if (!ui::initialize_toolkit()) {
    std::fprintf(stderr, "%s needs a graphical display; none could be opened.\n", kProductName);
    return 1;
  }
  try {
    initialize(flags_);
  } catch (const std::exception& e) {
    // The localized texts live in an archive, so the message is plain.
    LOG(ERROR) << "The program could not start: " << e.what();
    ui::message_box(
        nullptr,
        std::string(kProductName) + " could not start: " + e.what() +
            ".\n\nIts data files are missing or damaged; installing the program again restores them.",
        kProductName, ui::kMbOk | ui::kMbIconError);
    // This returns before Application::instance_ is set, so a failed start leaves the instance
    // pointer null.
    return 1;
  }

  Application::instance_ = &application_;
  application_.main_window_ = &main_window_;
  try {
    // A splash that fails is only logged, and splash_ stays null.
    splash_ = std::make_unique<SplashWindow>();
  } catch (const std::exception& e) {
    LOG(ERROR) << "The splash window could not be shown: " << e.what();
  }

  main_window_.set_run_function(std::move(run));
  try {
    main_window_.create();
  } catch (const std::exception& e) {
    LOG(ERROR) << "The main window could not be created: " << e.what();
    // instance_ is already set here, so the destructor is what clears it.
    return 1;
  }
  // The splash stays up until the main window has been made and filled.
  if (splash_) splash_->close();
  main_window_.centre();
  main_window_.show();
  return 0;
}

int DesktopProgram::run() {
  ui::run_message_loop();
  return 0;
}

}  // namespace tarvo

/*
 * Implements the commands shared by all windows. route wraps a member handler in a std::function
 * that reads the process-wide instance_ only when the command arrives, so a window can fill its
 * command map without holding the object. OnOpen runs a file dialog, loads and checks a result
 * document, and hands it to a new results window that owns itself. The other handlers open the
 * about box, post the quit, or pass a fixed address to the desktop's handler.
 */
#include "tarvo/windows/application.h"

#include <string>
#include <utility>

#include "base/logging.h"
#include "base/refcountable.h"
#include "base/string_table.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/windows/about_dialog.h"
#include "tarvo/windows/benchmark_document_window.h"
#include "tarvo/windows/ui/command_map.h"
#include "tarvo/windows/ui/dialogs.h"
#include "tarvo/windows/ui/ui_thread.h"
#include "tarvo/windows/ui/window.h"

namespace tarvo {

// The product's own site; the example domain names no real one.
const char Application::kLicenseUrl[] = "https://www.orvalis.example/ai/1.8.0/license";
const char Application::kAcknowledgementsUrl[] = "https://www.orvalis.example/ai/1.8.0/acknowledgements";
const char Application::kNewsUrl[] = "https://blog.orvalis.example/";
const char Application::kHelpUrl[] = "https://support.orvalis.example/c/orvalis-ai";
const char Application::kFeedbackUrl[] =
    "mailto:feedback@orvalis.example?subject=Orvalis%20AI%201.8.0%20Feedback";

Application* Application::instance_ = nullptr;

namespace {

// Reads instance_ on every call rather than capturing it, and logs an ERROR while it is still
// null; the routed closures then return 0 without calling the handler.
Application* application() {
  if (!Application::instance_) LOG(ERROR) << "No application object for a shared command";
  return Application::instance_;
}

}  // namespace

std::function<int()> Application::route(int (Application::*handler)()) {
  return [handler] {
    Application* app = application();
    return app ? (app->*handler)() : 0;
  };
}

void Application::route_help_commands(ui::CommandMap& commands) {
  commands.on(kAbout, route(&Application::OnAbout))
      .on(kSendFeedback, route(&Application::OnSendFeedback))
      .on(kLicense, route(&Application::OnLicense))
      .on(kAcknowledgements, route(&Application::OnAcknowledgements))
      .on(kNews, route(&Application::OnNews))
      .on(kHelp, route(&Application::OnHelp));
}

std::function<int()> Application::route(int (Application::*handler)(GtkWindow*),
                                        std::function<GtkWindow*()> owner) {
  // The owner callback is moved into the closure and called only when the command fires, so the
  // handler gets the window as it is at that moment.
  return [handler, owner = std::move(owner)] {
    Application* app = application();
    return app ? (app->*handler)(owner()) : 0;
  };
}

int Application::OnOpen(GtkWindow* owner) {
  ui::FileDialog dialog;
  dialog.kind = ui::FileDialog::Kind::kOpen;
  dialog.filters = BenchmarkDocumentWindow::document_filter();
  dialog.default_extension = BenchmarkDocumentWindow::document_extension();
  ui::FileChoice choice = ui::choose_file(owner, dialog);
  // A cancelled dialog ends quietly; only a failed one carries an error number, which is formatted
  // into the string-table message below.
  if (choice.status == ui::FileChoice::Status::kCancelled) return 0;

  auto show_error = [owner](const std::string& text) {
    ui::message_box(owner, text, "Orvalis AI", ui::kMbOk | ui::kMbIconError);
  };
  if (choice.status == ui::FileChoice::Status::kFailed) {
    show_error(base::StringTable::instance().format("windows_error_internal", std::to_string(choice.error)));
    return 0;
  }

  // The path goes to the loader as the file system's bytes.
  base::ScopedRef<BenchmarkDocument> document(BenchmarkDocument::load(choice.path));
  // A null result from load means the file could not be read as a result document. genuine() being
  // false below means it loaded but fails its own check. Each case gets its own string-table
  // message, with the path in display form.
  if (!document) {
    show_error(base::StringTable::instance().format("windows_load_invalid", ui::display_path(choice.path)));
    return 0;
  }
  if (!document->genuine()) {
    show_error(base::StringTable::instance().format("windows_load_corrupt", ui::display_path(choice.path)));
    return 0;
  }
  // The window takes a reference of its own; ours goes with `document`.
  BenchmarkDocumentWindow::open(document.get(), choice.path);
  return 0;
}

int Application::OnExit() {
  ui::post_quit(0);
  return 0;
}

int Application::OnAbout() {
  AboutDialog dialog;
  // When active_window() gives null, DoModal centres the about box on the screen instead of over a
  // window.
  dialog.DoModal(ui::active_window());
  return 0;
}

int Application::OnLicense() {
  ui::open_url(kLicenseUrl);
  return 0;
}

int Application::OnAcknowledgements() {
  ui::open_url(kAcknowledgementsUrl);
  return 0;
}

int Application::OnNews() {
  ui::open_url(kNewsUrl);
  return 0;
}

int Application::OnSendFeedback() {
  ui::open_url(kFeedbackUrl);
  return 0;
}

int Application::OnHelp() {
  ui::open_url(kHelpUrl);
  return 0;
}

}  // namespace tarvo

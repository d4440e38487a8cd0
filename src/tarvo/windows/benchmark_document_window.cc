/*
 * Implements the results window on GTK and WebKitGTK. The constructor retains the document and
 * fills the command map with the window's own commands and the routed shared ones; open() then
 * creates the window, marks it as owning itself and shows it. on_create builds a restricted web
 * view that loads the document's HTML once under about:blank, and signal handlers refuse other
 * loads, context menus and new views. Save, Save As and the exports go through save_dialog and
 * report_save_failure, and the path and title change only after a successful write. on_destroy
 * drops the view and the document, after which every handler returns at once.
 */
#include "tarvo/windows/benchmark_document_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/file_path.h"
#include "base/logging.h"
#include "base/output_file.h"
#include "base/platform_directory.h"
#include "base/string_table.h"
#include "tarvo/build_info.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/tarvo_browser_delegate.h"
#include "tarvo/windows/application.h"

namespace tarvo {
namespace {

// Used in window titles and as the caption of every message box the window shows.
constexpr char kProductName[] = "Orvalis AI";
// The file name proposed for a result that has none yet.
constexpr char kProposedName[] = "result";
// The page the report is written into.
constexpr char kReportAddress[] = "about:blank";

// The save dialog of each export.
struct ExportFormat {
  const char* description;
  const char* pattern;
  const char* extension;
};

// Maps each kind to its one save-dialog filter and extension. An unlisted value falls to XML, as
// it does in export_content, so the filter and the written content match.
ExportFormat export_format(BenchmarkDocumentWindow::ExportKind kind) {
  switch (kind) {
    case BenchmarkDocumentWindow::ExportKind::kCsv:
      return {"CSV Files", "*.csv", "csv"};
    case BenchmarkDocumentWindow::ExportKind::kHtml:
      return {"HTML Files", "*.html", "html"};
    case BenchmarkDocumentWindow::ExportKind::kText:
      return {"Text Files", "*.txt", "txt"};
    case BenchmarkDocumentWindow::ExportKind::kXml:
    default:
      return {"XML Files", "*.xml", "xml"};
  }
}

std::string export_content(const BenchmarkDocument& document, BenchmarkDocumentWindow::ExportKind kind) {
  switch (kind) {
    case BenchmarkDocumentWindow::ExportKind::kCsv:
      return document.csv();
    case BenchmarkDocumentWindow::ExportKind::kHtml:
      return document.html();
    case BenchmarkDocumentWindow::ExportKind::kText:
      return document.text();
    case BenchmarkDocumentWindow::ExportKind::kXml:
    default:
      return document.xml();
  }
}

// One web context for every report view: its data lives in memory only.
WebKitWebContext* report_context() {
  // Built once by the static initializer on first use and never freed, so all report views share
  // this one ephemeral context; the cache model is the one meant for viewing local documents.
  static WebKitWebContext* context = [] {
    WebKitWebContext* made = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return made;
  }();
  return context;
}

// What the view may load: the report it was given, once. A click on a link
// goes to the desktop's handler instead (ui::open_url takes only http, https
// and mailto); anything else is refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer loaded) {
  bool* report_loaded = static_cast<bool*>(loaded);
  // Response decisions let through only the report's own about:blank address; any other response
  // is dropped, and returning TRUE stops WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    WebKitURIRequest* request =
        webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    if (g_strcmp0(webkit_uri_request_get_uri(request), kReportAddress) == 0) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  // Both remaining decision types, navigation and new-window, carry a navigation action, so this
  // cast covers every decision that gets past the response branch.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The flag admits about:blank exactly once, for the initial load_html. A later navigation to the
  // same address, such as a reload, finds the flag true and falls through to be ignored.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !*report_loaded &&
      g_strcmp0(address, kReportAddress) == 0) {
    *report_loaded = true;
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Only link clicks are passed to the desktop's handler; form submissions, redirects and other
  // navigations are simply ignored.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && address)
    ui::open_url(address);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no reload, no "open link", no inspector
}

// Returning null refuses every request for a new view, such as a link with a new-window target or
// a script's window.open.
GtkWidget* on_create_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Destroy notifier for the per-view flag allocated in on_create; it runs when the decide-policy
// handler is disconnected, which includes the view being finalized.
void free_flag(gpointer flag, GClosure*) { delete static_cast<bool*>(flag); }

}  // namespace

// Blocks every fetch. Only inline styles and data: images can render, and the base address and
// form targets are fixed to none.
const char BenchmarkDocumentWindow::kContentSecurityPolicy[] =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'";

BenchmarkDocumentWindow::BenchmarkDocumentWindow(BenchmarkDocument* document)
    : document_(base::retained(document)) {
  commands_
      .on(kClose,
          [this] {
            // For a window made by open(), destroy() leads to on_final_message deleting this
            // object, so nothing after this call may touch members.
            destroy();
            return 0;
          })
      .on(Application::kExit, Application::route(&Application::OnExit))
      .on(Application::kOpen, Application::route(&Application::OnOpen, [this] { return window(); }))
      .on(kSave, [this] { return OnFileSave(); })
      .on(kSaveAs, [this] { return OnFileSaveAs(); })
      .on(kExportCsv, [this] { return export_text(ExportKind::kCsv); })
      .on(kExportHtml, [this] { return export_text(ExportKind::kHtml); })
      .on(kExportText, [this] { return export_text(ExportKind::kText); })
      .on(kExportXml, [this] { return export_text(ExportKind::kXml); })
      .on(kUpload, [this] { return OnUpload(); });
  // Completes the map before create so every command id the menus and ribbon use has a handler;
  // update_title gives the untitled name until set_path is called.
  Application::route_help_commands(commands_);
  update_title();
}

BenchmarkDocumentWindow::~BenchmarkDocumentWindow() = default;

// create may throw, and until it returns nothing owns the object, so it is deleted and the
// exception rethrown. Only after create succeeds does the window own itself, so a later destroy
// frees it.
BenchmarkDocumentWindow* BenchmarkDocumentWindow::open(BenchmarkDocument* document, const std::string& path) {
  auto* window = new BenchmarkDocumentWindow(document);
  try {
    window->create();
  } catch (...) {
    delete window;
    throw;
  }
  window->owns_itself_ = true;
  if (!path.empty()) window->set_path(path);
  window->show();
  return window;
}

void BenchmarkDocumentWindow::set_path(const std::string& path) {
  path_ = path;
  update_title();
}

void BenchmarkDocumentWindow::update_title() {
  // An empty path uses the string table's untitled name. Otherwise the title is the base name in
  // display form, e.g. a path ending in run.oq1 gives "run.oq1", followed by " - " and
  // kProductName.
  std::string name =
      path_.empty() ? base::StringTable::instance().format("document_untitled") : ui::display_basename(path_);
  set_title(name + " - " + kProductName);
}

std::vector<ui::FileFilter> BenchmarkDocumentWindow::document_filter() {
  // With major version 2 the filter pattern is *.oq2 and document_extension gives oq2, so the
  // dialog's filter and default extension agree.
  int major = BuildInfo::instance().major;
  return ui::parse_file_filter(fmt::format("Orvalis {} Files|*.oq{}||", major, major));
}

std::string BenchmarkDocumentWindow::document_extension() {
  return fmt::format("oq{}", BuildInfo::instance().major);
}

std::string BenchmarkDocumentWindow::proposed_name(const std::string& path, const std::string& extension) {
  std::string name = path.empty() ? std::string() : base::FilePath::basename(path);
  // The extension goes; a leading dot is part of the name.
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  // Names that cannot stand as a file name fall back to kProposedName. Example: "/data/run.v2.oq1"
  // with "csv" gives "run.v2.csv"; ".profile" keeps its name and gives ".profile.csv"; an empty
  // path gives "result.csv".
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    name = kProposedName;
  return name + "." + extension;
}

ui::FileDialog BenchmarkDocumentWindow::save_dialog(std::vector<ui::FileFilter> filters,
                                                    const std::string& extension) const {
  ui::FileDialog dialog;
  dialog.kind = ui::FileDialog::Kind::kSave;
  dialog.filters = std::move(filters);
  dialog.default_extension = extension;
  // The overwrite prompt is the only confirmation before the chosen file is replaced.
  dialog.overwrite_prompt = true;
  dialog.folder = ui::last_chosen_folder();
  if (dialog.folder.empty()) dialog.folder = base::platform_directory(base::kProfileDirectory);
  dialog.name = proposed_name(path_, extension);
  return dialog;
}

ui::Size BenchmarkDocumentWindow::client_size(int dpi_x, int dpi_y) {
  // A non-positive dpi counts as 96. Example: 144 dpi gives x = 1.5, a width of 1200 and a height
  // of 900 (144 × 6.25); 0 gives 800 by 600.
  double x = dpi_x > 0 ? dpi_x / 96.0 : 1.0;
  int height = dpi_y > 0 ? static_cast<int>(dpi_y * 6.25) : 600;
  return {static_cast<int>(x * 800), height};
}

int BenchmarkDocumentWindow::zoom_percent(int dpi_x) {
  double x = dpi_x > 0 ? dpi_x / 96.0 : 1.0;
  // Scales by the square of the ratio; at 120 dpi, 1.25² × 100 = 156.25, which is truncated to
  // 156.
  return static_cast<int>(100 * x * x);
}

std::vector<ui::MenuItem> BenchmarkDocumentWindow::menu() const {
  using ui::MenuItem;
  return {
      MenuItem("&File",
               {MenuItem("&Open\tCtrl+O", Application::kOpen), MenuItem("&Close", kClose),
                MenuItem::separator(), MenuItem("&Save\tCtrl+S", kSave), MenuItem("Save &As...", kSaveAs),
                MenuItem("&Export", {MenuItem("Export as &HTML...", kExportHtml),
                                     MenuItem("Export as &Text...", kExportText),
                                     MenuItem("Export as &XML...", kExportXml)}),
                MenuItem::separator(), MenuItem("E&xit\tAlt+F4", Application::kExit)}),
      MenuItem("&Browser", {MenuItem("&Upload", kUpload)}),
      MenuItem("&Help", {MenuItem("&About", Application::kAbout), MenuItem::separator(),
                         MenuItem("&License", Application::kLicense),
                         MenuItem("A&cknowledgements", Application::kAcknowledgements), MenuItem::separator(),
                         MenuItem("Latest &News...", Application::kNews),
                         MenuItem("&Send Feedback...", Application::kSendFeedback)}),
  };
}

std::vector<ui::Accelerator> BenchmarkDocumentWindow::accelerators() const {
  return {{"Ctrl+O", Application::kOpen}, {"Ctrl+S", kSave}};
}

std::vector<ui::RibbonGroup> BenchmarkDocumentWindow::ribbon() const {
  return {
      {"Export", {{kExportCsv, "CSV", ""}, {kExportHtml, "HTML", ""}, {kExportText, "Text", ""}}},
      {"Browser", {{kUpload, "Upload", ""}}},
      {"Help", {{Application::kHelp, "Help", ""}, {Application::kNews, "News", ""}}},
  };
}

GtkWidget* BenchmarkDocumentWindow::on_create() {
  GtkWindow* frame = window();
  gtk_widget_set_name(GTK_WIDGET(frame), "Benchmark Document Window");
  // The same dpi value drives both the default size and the zoom set below.
  int dpi = ui::screen_dpi();
  ui::Size size = client_size(dpi, dpi);
  gtk_window_set_default_size(frame, size.width, size.height);
  gtk_window_set_position(frame, GTK_WIN_POS_CENTER);

  // The HTML is produced once, here; nothing in this file loads the document into the view again.
  std::string report = document_->html();
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", report_context(),
                              "default-content-security-policy", kContentSecurityPolicy, nullptr));
  view_ = WEBKIT_WEB_VIEW(view);
  gtk_widget_set_name(view, "report");
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // The document's own scripts never run; the program's calls still could.
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_html5_local_storage(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // Each view gets its own heap flag for on_decide_policy, starting false so that only the first
  // about:blank navigation passes; free_flag releases it.
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), new bool(false), free_flag,
                        static_cast<GConnectFlags>(0));
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create_window), nullptr);
  // zoom_percent is a percentage while WebKit's zoom level is a factor: 225 becomes 2.25.
  webkit_web_view_set_zoom_level(view_, zoom_percent(dpi) / 100.0);
  // Loading under kReportAddress makes this report the one address that on_decide_policy admits.
  webkit_web_view_load_html(view_, report.c_str(), kReportAddress);
  return view;
}

// True when the id has a handler in commands_, whatever that handler returned; false for ids with
// no handler.
bool BenchmarkDocumentWindow::on_command(int id) { return commands_.dispatch(id).has_value(); }

void BenchmarkDocumentWindow::on_destroy() {
  // Clearing document_ is what makes every command handler return at once after the window is
  // gone; view_ is nulled because the widget goes with the window.
  view_ = nullptr;
  document_.reset();
}

void BenchmarkDocumentWindow::on_final_message() {
  // Only windows made by open() delete themselves; a window made any other way is left to whoever
  // created it.
  if (owns_itself_) delete this;
}

bool write_document_json(const BenchmarkDocument& document, const std::string& path, std::string* error) {
  int code = 0;
  // A failed write's system error code becomes text through the generic category.
  if (base::write_output_file(path, document.json(), &code)) return true;
  *error = std::generic_category().message(code);
  return false;
}

bool BenchmarkDocumentWindow::save_file(const std::string& path, const std::string& bytes) {
  int code = 0;
  if (base::write_output_file(path, bytes, &code)) return true;
  // Failures are logged and shown to the user; the result is true only when the write completed.
  report_save_failure(path, std::generic_category().message(code));
  return false;
}

bool BenchmarkDocumentWindow::save_document(const std::string& path) {
  std::string error;
  if (write_document_json(*document_, path, &error)) return true;
  report_save_failure(path, error);
  return false;
}

void BenchmarkDocumentWindow::report_save_failure(const std::string& path, const std::string& error) {
  LOG(ERROR) << "Unable to write " << ui::display_path(path) << ": " << error;
  ui::message_box(window(),
                  base::StringTable::instance().format("windows_error_save", ui::display_path(path), error),
                  kProductName, ui::kMbOk | ui::kMbIconError);
}

int BenchmarkDocumentWindow::OnFileSave() {
  if (!document_) return 0;
  // A document never saved has no path, so Save turns into Save As.
  if (path_.empty()) return OnFileSaveAs();
  save_document(path_);
  return 0;
}

int BenchmarkDocumentWindow::OnFileSaveAs() {
  if (!document_) return 0;
  ui::FileChoice choice = ui::choose_file(window(), save_dialog(document_filter(), document_extension()));
  if (choice.status == ui::FileChoice::Status::kFailed) {
    ui::message_box(
        window(),
        base::StringTable::instance().format("windows_error_internal", std::to_string(choice.error)),
        kProductName, ui::kMbOk | ui::kMbIconError);
    return 0;
  }
  // Any status other than kChosen that is not a failure, such as a cancel, ends quietly.
  if (choice.status != ui::FileChoice::Status::kChosen) return 0;
  // The window takes the new name only once the file is written.
  if (save_document(choice.path)) set_path(choice.path);
  return 0;
}

int BenchmarkDocumentWindow::export_text(ExportKind kind) {
  if (!document_) return 0;
  // The text is produced before the dialog opens. A newline is appended at write time, so each
  // export file ends with one more line break than the document's text.
  std::string text = export_content(*document_, kind);
  ExportFormat format = export_format(kind);
  ui::FileChoice choice =
      ui::choose_file(window(), save_dialog({{format.description, format.pattern}}, format.extension));
  if (choice.status == ui::FileChoice::Status::kFailed) {
    ui::message_box(window(), "Unable to create save dialog box (error " + std::to_string(choice.error) + ")",
                    kProductName, ui::kMbOk | ui::kMbIconError);
    return 0;
  }
  if (choice.status != ui::FileChoice::Status::kChosen) return 0;
  save_file(choice.path, text + "\n");
  return 0;
}

std::unique_ptr<ResultUploader> BenchmarkDocumentWindow::make_uploader() {
  // Virtual, so a subclass can supply a different uploader; each upload makes a new one bound to
  // the process's browser delegate.
  return std::make_unique<ResultUploader>(TarvoBrowserDelegate::instance());
}

int BenchmarkDocumentWindow::OnUpload() {
  if (!document_) return 0;
  base::StringTable& texts = base::StringTable::instance();
  // Documents that fail genuine() are never sent; the user gets a warning box instead.
  if (!document_->genuine()) {
    ui::message_box(window(), texts.format("upload_disabled_body"), texts.format("upload_disabled_title"),
                    ui::kMbOk | ui::kMbIconWarning);
    return 0;
  }
  UploadLinks links;
  std::string error;
  // On success only claim_url is used from links and is opened in the desktop's handler; on
  // failure the uploader's error text is formatted into the message body.
  if (make_uploader()->upload(*document_, &links, &error)) {
    ui::open_url(links.claim_url);
  } else {
    ui::message_box(window(), texts.format("upload_failure_body", error),
                    texts.format("upload_failure_title"), ui::kMbOk | ui::kMbIconWarning);
  }
  return 0;
}

}  // namespace tarvo

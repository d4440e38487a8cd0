// BenchmarkDocumentWindow: the results window. It shows one result document
// as its HTML report and offers Save, Save As, the exports (CSV, HTML, plain
// text, XML) and the upload to the results service, besides the shared
// application commands. Any number can be open at once; each is independent.
//
// The report view shows the report and nothing else: no script of the
// document runs, nothing is loaded from anywhere (a content security policy
// of "default-src 'none'" holds for the page), the page cannot navigate, and
// a click on a link goes to the desktop's handler for web addresses (http,
// https and mailto only). The view keeps no cookies or cache on disk.
//
// Files: result documents are JSON text with the extension oq1 (the major
// version); Save writes back to the file the document came from or was last
// saved to, Save As and the exports ask for a name, proposing the document's
// own name ("result" for a new one) with the format's extension, in the
// folder last chosen in a file dialog, else the user's home folder. Every
// write replaces the
// file only once it is complete (base/output_file.h); a failed write leaves the
// old file, the window's path and its title as they were and says why in a
// message box.
//
// Lifetime: the window holds a reference to its document from construction
// until its window is destroyed. Windows made by open() own themselves and
// are freed when they are closed. Everything runs on the UI thread, the
// upload included.

#ifndef TARVO_WINDOWS_BENCHMARK_DOCUMENT_WINDOW_H_
#define TARVO_WINDOWS_BENCHMARK_DOCUMENT_WINDOW_H_

#include <memory>
#include <string>
#include <vector>

#include "base/refcountable.h"
#include "tarvo/result_uploader.h"
#include "tarvo/windows/ui/command_map.h"
#include "tarvo/windows/ui/dialogs.h"
#include "tarvo/windows/ui/layout.h"
#include "tarvo/windows/ui/window.h"

typedef struct _WebKitWebView WebKitWebView;

namespace tarvo {

class BenchmarkDocument;

// Writes the document's JSON text, and nothing after it, as the whole file at
// `path` (the file system's bytes). False with the system's error text in
// `error` when it could not, the old file left as it was.
[[nodiscard]] bool write_document_json(const BenchmarkDocument& document, const std::string& path,
                                       std::string* error);

class BenchmarkDocumentWindow : public ui::FrameWindow {
 public:
  // Command ids of the window's own commands.
  static constexpr int kClose = 32781;
  static constexpr int kSave = 32782;
  static constexpr int kSaveAs = 32783;
  static constexpr int kExportCsv = 32799;
  static constexpr int kExportHtml = 32788;
  static constexpr int kExportText = 32789;
  static constexpr int kExportXml = 32795;
  static constexpr int kUpload = 32786;

  // The content security policy of the report view.
  static const char kContentSecurityPolicy[];

  enum class ExportKind { kCsv, kHtml, kText, kXml };

  // Takes a reference to `document` of its own. The window is not made yet.
  explicit BenchmarkDocumentWindow(BenchmarkDocument* document);
  // Gives the reference back if the window never was destroyed.
  ~BenchmarkDocumentWindow() override;

  // Makes a results window for `document` that owns itself, names it after
  // `path` (the file it came from; empty for a new result) and shows it.
  static BenchmarkDocumentWindow* open(BenchmarkDocument* document, const std::string& path = std::string());

  // The file the document was last read from or saved to (the file
  // system's bytes), and the title made from it.
  void set_path(const std::string& path);
  const std::string& path() const { return path_; }
  // The document shown; null once the window is gone.
  BenchmarkDocument* document() const { return document_.get(); }
  // The report view; null before create.
  WebKitWebView* view() const { return view_; }

  // Command handlers; each returns 0.
  int OnFileSave();
  int OnFileSaveAs();
  int export_text(ExportKind kind);
  int OnUpload();

  // The file types of result documents: one entry, "Orvalis 1 Files" with
  // "*.oq1", and the extension "oq1" (the build's major version).
  static std::vector<ui::FileFilter> document_filter();
  static std::string document_extension();
  // The file name Save As and the exports propose: the name of the file at
  // `path` without its extension ("result" when `path` is empty or names no
  // file), then "." and `extension`.
  static std::string proposed_name(const std::string& path, const std::string& extension);
  // The size of the report area: 800 by 600 at 96 dots per inch, the width
  // times dpi_x / 96 and the height dpi_y * 6.25, each truncated.
  static ui::Size client_size(int dpi_x, int dpi_y);
  // The report's zoom in percent: 100 times the square of dpi_x / 96,
  // truncated (100 at 96 dots per inch, 225 at 144).
  static int zoom_percent(int dpi_x);

 protected:
  // The uploader for OnUpload: the process's browser delegate, the
  // document's own results host over https.
  virtual std::unique_ptr<ResultUploader> make_uploader();

  std::vector<ui::MenuItem> menu() const override;
  std::vector<ui::Accelerator> accelerators() const override;
  std::vector<ui::RibbonGroup> ribbon() const override;
  GtkWidget* on_create() override;
  bool on_command(int id) override;
  void on_destroy() override;
  void on_final_message() override;

 private:
  void update_title();
  // A save dialog of one file type, opening where the user last chose a
  // file (else the home folder) with the proposed name.
  ui::FileDialog save_dialog(std::vector<ui::FileFilter> filters, const std::string& extension) const;
  // Writes `bytes` to `path`; false after telling the user why not.
  bool save_file(const std::string& path, const std::string& bytes);
  // The same for the document's JSON text.
  bool save_document(const std::string& path);
  void report_save_failure(const std::string& path, const std::string& error);

  base::ScopedRef<BenchmarkDocument> document_;
  std::string path_;
  WebKitWebView* view_ = nullptr;
  ui::CommandMap commands_;
  bool owns_itself_ = false;
};

}  // namespace tarvo

#endif  // TARVO_WINDOWS_BENCHMARK_DOCUMENT_WINDOW_H_

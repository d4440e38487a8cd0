// The results window's commands without a display: the window is never made,
// its dialogs are recorded (FakeDialogs), and files go to a temporary folder.

#include "tarvo/windows/benchmark_document_window.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/platform_directory.h"
#include "base/refcountable.h"
#include "base/string_util.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/sample_document.h"
#include "tarvo/windows/application.h"
#include "tarvo/windows/ui/ui_thread.h"
#include "testing/fake_dialogs.h"
#include "testing/results_service.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using test_support::chosen;
using test_support::failed;

// A document whose content no longer matches its stored checksum.
base::ScopedRef<BenchmarkDocument> edited_document() {
  // Edits the text after it was sealed, so from_json still parses it but genuine() turns false.
  std::string json = testing::sample_document()->json();
  json = base::replace_all(json, "AMD Ryzen 7 7840U", "AMD Ryzen 9 7940H");
  base::ScopedRef<BenchmarkDocument> document(BenchmarkDocument::from_json(json));
  EXPECT_TRUE(document && !document->genuine());
  return document;
}

// A results window that uploads to the local results service.
class LocalUploadWindow : public BenchmarkDocumentWindow {
 public:
  // Keeps the base window's uploader and changes only where it sends.
  LocalUploadWindow(BenchmarkDocument* document, std::string host)
      : BenchmarkDocumentWindow(document), host_(std::move(host)) {}

 protected:
  std::unique_ptr<ResultUploader> make_uploader() override {
    auto uploader = BenchmarkDocumentWindow::make_uploader();
    uploader->set_host(host_);
    uploader->set_secure(false);
    return uploader;
  }

 private:
  std::string host_;
};

class BenchmarkDocumentWindowTest : public ::testing::Test {
 protected:
  // Before any member is made: the text table is filled on its first use.
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }
  // Marks the test thread as the UI thread before any window is made.
  void SetUp() override {
    ui::set_ui_thread();
    Application::instance_ = &application_;
  }
  void TearDown() override { Application::instance_ = nullptr; }

  Application application_;
  test_support::FakeDialogs dialogs_;
  test_support::TempDir dir_;
  // Starts with one reference, held by the fixture.
  base::ScopedRef<BenchmarkDocument> document_ = testing::sample_document();
};

TEST_F(BenchmarkDocumentWindowTest, SizesAndZoomFollowTheScreen) {
  // Sizes scale 800x600 by dpi/96: 144 gives 1.5 times, so 1200x900. A dpi of 0 falls back to the
  // 96 result.
  EXPECT_EQ(BenchmarkDocumentWindow::client_size(96, 96), (ui::Size{800, 600}));
  EXPECT_EQ(BenchmarkDocumentWindow::client_size(144, 144), (ui::Size{1200, 900}));
  EXPECT_EQ(BenchmarkDocumentWindow::client_size(0, 0), (ui::Size{800, 600}));
  const struct {
    int dpi;
    int zoom;
  } kZooms[] = {{96, 100}, {120, 156}, {144, 225}, {192, 400}, {0, 100}};
  for (const auto& c : kZooms) EXPECT_EQ(BenchmarkDocumentWindow::zoom_percent(c.dpi), c.zoom) << c.dpi;
  EXPECT_EQ(BenchmarkDocumentWindow::document_filter(),
            (std::vector<ui::FileFilter>{{"Orvalis 1 Files", "*.oq1"}}));
  EXPECT_EQ(BenchmarkDocumentWindow::document_extension(), "oq1");
}

TEST_F(BenchmarkDocumentWindowTest, TitleNamesTheFileAndKeepsItsBytes) {
  BenchmarkDocumentWindow window(document_.get());
  EXPECT_EQ(window.title(), "Untitled - Orvalis AI");
  window.set_path("/home/ana/r\xc3\xa9sultat.oq1");
  EXPECT_EQ(window.title(), "r\xc3\xa9sultat.oq1 - Orvalis AI");
  // A name that is not UTF-8 shows readably and is kept exactly.
  window.set_path("/home/ana/r\xe9sultat.oq1");
  // The path keeps the invalid byte exactly, while only the title is made readable.
  EXPECT_EQ(window.path(), "/home/ana/r\xe9sultat.oq1");
  EXPECT_TRUE(base::is_utf8(window.title()));
  // Only the ASCII tail is checked, because how the invalid byte is shown is left open.
  EXPECT_TRUE(window.title().ends_with("sultat.oq1 - Orvalis AI")) << window.title();
}

// The window retains the document on construction and releases it on destruction.
TEST_F(BenchmarkDocumentWindowTest, WindowHoldsItsOwnReferenceToTheDocument) {
  EXPECT_EQ(document_->refcount(), 1);
  {
    BenchmarkDocumentWindow window(document_.get());
    EXPECT_EQ(document_->refcount(), 2);
  }
  EXPECT_EQ(document_->refcount(), 1);
}

TEST_F(BenchmarkDocumentWindowTest, SaveAsTakesTheNewNameOnlyAfterTheFileIsWritten) {
  BenchmarkDocumentWindow window(document_.get());
  std::string target = dir_.file("r\xc3\xa9sultat.oq1");
  // Consumed in order: a dialog failure with code 12 for Save, an empty choice (cancel), a device
  // that is always full, then a real target.
  dialogs_.files = {failed(12), ui::FileChoice(), chosen("/dev/full"), chosen(target)};

  // Save on an untitled window asks for a name, as Save As does.
  window.send_command(BenchmarkDocumentWindow::kSave);
  window.send_command(BenchmarkDocumentWindow::kSaveAs);  // cancelled
  window.send_command(BenchmarkDocumentWindow::kSaveAs);  // /dev/full
  // Two boxes, for the dialog failure and the full device; the cancel shows none.
  ASSERT_EQ(dialogs_.message_boxes.size(), 2u);
  EXPECT_EQ(dialogs_.message_boxes[0].text, "An internal error occurred (error code 12).");
  EXPECT_EQ(dialogs_.message_boxes[1].text, "\"/dev/full\" could not be written: No space left on device.");
  EXPECT_EQ(dialogs_.message_boxes[1].caption, "Orvalis AI");
  EXPECT_EQ(dialogs_.message_boxes[1].style, ui::kMbOk | ui::kMbIconError);
  // After every failed attempt the window keeps no path and its untitled title.
  EXPECT_EQ(window.path(), "");
  EXPECT_EQ(window.title(), "Untitled - Orvalis AI");

  // The fourth choice succeeds, and only now do the path and title change.
  window.send_command(BenchmarkDocumentWindow::kSaveAs);
  EXPECT_EQ(dialogs_.message_boxes.size(), 2u);
  EXPECT_EQ(window.path(), target);
  EXPECT_EQ(window.title(), "r\xc3\xa9sultat.oq1 - Orvalis AI");
  // The JSON text and nothing after it; it reads back genuine.
  EXPECT_EQ(test_support::read_file(target), document_->json());
  base::ScopedRef<BenchmarkDocument> loaded(BenchmarkDocument::load(target));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->genuine());

  // Every one of the four dialogs was a save dialog with the overwrite prompt on.
  for (const ui::FileDialog& dialog : dialogs_.file_dialogs) {
    EXPECT_EQ(dialog.kind, ui::FileDialog::Kind::kSave);
    EXPECT_EQ(dialog.filters, (std::vector<ui::FileFilter>{{"Orvalis 1 Files", "*.oq1"}}));
    EXPECT_EQ(dialog.default_extension, "oq1");
    EXPECT_TRUE(dialog.overwrite_prompt);
  }

  // Save now writes back to that file without asking.
  std::ofstream(target, std::ios::trunc) << "overwritten";
  // With a path set, Save writes at once and the dialog count stays 4.
  window.send_command(BenchmarkDocumentWindow::kSave);
  EXPECT_EQ(dialogs_.file_dialogs.size(), 4u);
  EXPECT_EQ(test_support::read_file(target), document_->json());
}

TEST_F(BenchmarkDocumentWindowTest, SaveDialogsProposeTheDocumentsNameInTheLastFolderUsed) {
  const std::string home = base::platform_directory(base::kProfileDirectory);
  // No remembered folder, so the first dialog falls back to the profile directory.
  ui::set_last_chosen_folder("");
  BenchmarkDocumentWindow window(document_.get());
  const std::string exported = dir_.file("exports/out.csv");
  std::filesystem::create_directories(dir_.file("exports"));
  // Choices in order: the CSV export goes into exports, the HTML export is cancelled, Save As
  // picks "run 1.oq1" in the root, and the text and XML exports are cancelled.
  dialogs_.files = {chosen(exported), ui::FileChoice(), chosen(dir_.file("run 1.oq1")), ui::FileChoice(),
                    ui::FileChoice()};

  // A new result: "result" in the home folder, then where the user chose.
  window.send_command(BenchmarkDocumentWindow::kExportCsv);
  window.send_command(BenchmarkDocumentWindow::kExportHtml);
  window.send_command(BenchmarkDocumentWindow::kSaveAs);
  // A saved one: its own name, with each format's extension.
  window.send_command(BenchmarkDocumentWindow::kExportText);
  window.send_command(BenchmarkDocumentWindow::kExportXml);
  const struct {
    std::string name;
    std::string folder;
    std::string extension;
  } kExpected[] = {
      {"result.csv", home, "csv"},
      {"result.html", dir_.file("exports"), "html"},
      {"result.oq1", dir_.file("exports"), "oq1"},
      {"run 1.txt", dir_.path(), "txt"},
      {"run 1.xml", dir_.path(), "xml"},
  };
  // Trace: the HTML and Save As dialogs propose exports because the CSV export chose it and the
  // cancel changed nothing. After the save, the last two propose the saved name's stem in the
  // root.
  ASSERT_EQ(dialogs_.file_dialogs.size(), std::size(kExpected));
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    const ui::FileDialog& dialog = dialogs_.file_dialogs[i];
    EXPECT_EQ(dialog.name, kExpected[i].name) << i;
    EXPECT_EQ(dialog.folder, kExpected[i].folder) << i;
    EXPECT_EQ(dialog.default_extension, kExpected[i].extension) << i;
    EXPECT_EQ(dialog.kind, ui::FileDialog::Kind::kSave) << i;
    EXPECT_TRUE(dialog.overwrite_prompt) << i;
  }
  // The CSV export writes csv() followed by one newline.
  EXPECT_EQ(test_support::read_file(exported), document_->csv() + "\n");
  EXPECT_TRUE(dialogs_.message_boxes.empty());

  const struct {
    const char* path;
    const char* name;
  } kNames[] = {
      {"", "result.csv"},
      {"/data/run.2.oq1", "run.2.csv"},
      {"/data/.hidden", ".hidden.csv"},
      {"/data/plain", "plain.csv"},
      {"/", "result.csv"},
  };
  // Only the text after the last dot is replaced ("run.2.oq1" gives "run.2.csv"). A leading-dot
  // name keeps all of it, a name without a dot gains the extension, and an empty path or "/" falls
  // back to "result".
  for (const auto& c : kNames)
    EXPECT_EQ(BenchmarkDocumentWindow::proposed_name(c.path, "csv"), c.name) << c.path;
}

// The folder "gone" does not exist, so the write fails with no such file; the path stays and no
// dialog is shown.
TEST_F(BenchmarkDocumentWindowTest, SaveToAFileThatCannotBeWrittenKeepsThePath) {
  BenchmarkDocumentWindow window(document_.get());
  window.set_path(dir_.file("gone/result.oq1"));
  window.send_command(BenchmarkDocumentWindow::kSave);
  ASSERT_EQ(dialogs_.message_boxes.size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes[0].text,
            "\"" + dir_.file("gone/result.oq1") + "\" could not be written: No such file or directory.");
  EXPECT_EQ(window.path(), dir_.file("gone/result.oq1"));
  EXPECT_TRUE(dialogs_.file_dialogs.empty());
}

TEST_F(BenchmarkDocumentWindowTest, UploadSendsAGenuineDocumentAndOpensItsClaimAddress) {
  test_support::ResultsService service(
      {test_support::ServiceReply(200, R"({"id":42,"key":7})"), test_support::ServiceReply(500, "")});
  LocalUploadWindow window(document_.get(), service.host());

  window.send_command(BenchmarkDocumentWindow::kUpload);
  ASSERT_TRUE(dialogs_.message_boxes.empty()) << dialogs_.message_boxes[0].text;
  // The claim address is built from the reply's id and key: id 42 and key 7 give
  // /ai/v1/42/claim?key=7.
  EXPECT_EQ(dialogs_.opened_urls,
            std::vector<std::string>{"http://" + service.host() + "/ai/v1/42/claim?key=7"});
  EXPECT_EQ(service.request(0).path, "/ai/v1/upload.json");
  // The upload recorded its addresses in the document, which stays genuine.
  EXPECT_TRUE(document_->genuine());

  window.send_command(BenchmarkDocumentWindow::kUpload);
  ASSERT_EQ(dialogs_.message_boxes.size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes[0].caption, "Upload Failed");
  EXPECT_EQ(dialogs_.message_boxes[0].text,
            "The result could not be uploaded: The server answered with HTTP status 500.");
  EXPECT_EQ(dialogs_.message_boxes[0].style, ui::kMbOk | ui::kMbIconWarning);
  // The failed upload opens nothing, so only the first address stays.
  EXPECT_EQ(dialogs_.opened_urls.size(), 1u);
}

TEST_F(BenchmarkDocumentWindowTest, UploadRefusesADocumentThatIsNotGenuine) {
  test_support::ResultsService service({test_support::ServiceReply(200, R"({"id":1,"key":2})")});
  base::ScopedRef<BenchmarkDocument> edited = edited_document();
  LocalUploadWindow window(edited.get(), service.host());
  window.send_command(BenchmarkDocumentWindow::kUpload);
  ASSERT_EQ(dialogs_.message_boxes.size(), 1u);
  EXPECT_EQ(dialogs_.message_boxes[0].caption, "Upload Not Available");
  EXPECT_EQ(dialogs_.message_boxes[0].text,
            "This result has been changed since it was made, so it cannot be uploaded.");
  EXPECT_TRUE(dialogs_.opened_urls.empty());
  // The refusal comes before any request is sent.
  EXPECT_FALSE(service.received(0));
}

TEST_F(BenchmarkDocumentWindowTest, OpenTellsWhyAFileCannotBeShownAndOpensNothing) {
  std::string text_file = dir_.write("notes.oq1", "plain text with the right extension");
  std::string edited = dir_.write("edited.oq1", edited_document()->json());
  std::string foreign_name = dir_.write("r\xe9sultat.oq1", "{}");
  // Each case runs Open with one queued choice, and Open returns 0 whatever happens. The last
  // case's invalid byte appears in the message as the Unicode replacement character, and 0x3003 is
  // shown in decimal as 12291.
  const struct {
    ui::FileChoice choice;
    std::string message;  // empty: nothing shown
  } kCases[] = {
      {ui::FileChoice(), ""},
      {failed(0x3003), "An internal error occurred (error code 12291)."},
      {chosen(text_file), "\"" + text_file + "\" could not be read or is not an Orvalis AI result file."},
      {chosen(dir_.file("missing.oq1")),
       "\"" + dir_.file("missing.oq1") + "\" could not be read or is not an Orvalis AI result file."},
      {chosen(edited), "\"" + edited + "\" has been changed since it was saved and cannot be opened."},
      {chosen(foreign_name), "\"" + dir_.file("r\xef\xbf\xbdsultat.oq1") +
                                 "\" could not be read or is not an Orvalis AI result file."},
  };
  for (const auto& c : kCases) {
    // Cleared per case, so each case sees only its own box.
    dialogs_.message_boxes.clear();
    dialogs_.files = {c.choice};
    EXPECT_EQ(application_.OnOpen(nullptr), 0);
    if (c.message.empty()) {
      EXPECT_TRUE(dialogs_.message_boxes.empty()) << c.choice.path;
      continue;
    }
    ASSERT_EQ(dialogs_.message_boxes.size(), 1u) << c.choice.path;
    EXPECT_EQ(dialogs_.message_boxes[0].text, c.message);
    EXPECT_EQ(dialogs_.message_boxes[0].caption, "Orvalis AI");
    EXPECT_EQ(dialogs_.message_boxes[0].style, ui::kMbOk | ui::kMbIconError);
  }
  // Only the first dialog is inspected; every case used the same open dialog.
  const ui::FileDialog& dialog = dialogs_.file_dialogs.at(0);
  EXPECT_EQ(dialog.kind, ui::FileDialog::Kind::kOpen);
  EXPECT_EQ(dialog.filters, (std::vector<ui::FileFilter>{{"Orvalis 1 Files", "*.oq1"}}));
  EXPECT_EQ(dialog.default_extension, "oq1");
}

TEST_F(BenchmarkDocumentWindowTest, SharedCommandsReachTheApplication) {
  BenchmarkDocumentWindow window(document_.get());
  const struct {
    int id;
    const char* url;
  } kPages[] = {
      {32777, Application::kLicenseUrl}, {32794, Application::kAcknowledgementsUrl},
      {32775, Application::kNewsUrl},    {32776, Application::kFeedbackUrl},
      {32800, Application::kHelpUrl},
  };
  // Each command id must open exactly its own page and nothing else.
  for (const auto& page : kPages) {
    dialogs_.opened_urls.clear();
    window.send_command(page.id);
    EXPECT_EQ(dialogs_.opened_urls, std::vector<std::string>{page.url}) << page.id;
  }

  // Open from a document window goes to the application's open dialog.
  window.send_command(Application::kOpen);
  ASSERT_EQ(dialogs_.file_dialogs.size(), 1u);
  EXPECT_EQ(dialogs_.file_dialogs[0].kind, ui::FileDialog::Kind::kOpen);

  // Exit ends the message loop, whatever windows are open.
  g_idle_add(
      [](gpointer data) -> gboolean {
        // Runs once inside the loop, since G_SOURCE_REMOVE drops the idle source, and asks the
        // loop to end with the window still open.
        static_cast<BenchmarkDocumentWindow*>(data)->send_command(Application::kExit);
        return G_SOURCE_REMOVE;
      },
      &window);
  // The loop returns 0 after Exit, and no box was shown on the way.
  EXPECT_EQ(ui::run_message_loop(), 0);
  EXPECT_TRUE(dialogs_.message_boxes.empty());
}

}  // namespace
}  // namespace tarvo

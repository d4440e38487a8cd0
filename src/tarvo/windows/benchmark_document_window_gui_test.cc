// The results window on a (virtual) screen: the report in the web view, what
// the view refuses to do, and the window's end. ORVALIS_SCREENSHOT_DIR, when
// set, receives a screenshot.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/refcountable.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/sample_document.h"
#include "tarvo/windows/application.h"
#include "tarvo/windows/benchmark_document_window.h"
#include "testing/fake_dialogs.h"
#include "testing/gtk_test_util.h"
#include "testing/results_service.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

// True only when a view exists, is not loading and reports full progress; both checks are needed
// before the page can be queried.
bool report_loaded(BenchmarkDocumentWindow* window) {
  WebKitWebView* view = window->view();
  return view && !webkit_web_view_is_loading(view) &&
         webkit_web_view_get_estimated_load_progress(view) >= 1.0;
}

// Runs `script` in the page (the program's own call, which the page's
// markup cannot make) and returns its result as text.
std::string evaluate(WebKitWebView* view, const std::string& script) {
  // Lives on evaluate's stack: the callback writes into it, and evaluate pumps the loop until done
  // is set before it returns.
  struct Result {
    std::string text;
    bool done = false;
  } result;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        auto* result = static_cast<Result*>(data);
        GError* error = nullptr;
        // On failure the value is null and error may be set; each branch frees what it received.
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          result->text = text;
          g_free(text);
          g_object_unref(value);
        } else {
          // A failed script comes back as text starting with "error: ", so a caller comparing text
          // sees a mismatch rather than a crash.
          result->text = std::string("error: ") + (error ? error->message : "");
          if (error) g_error_free(error);
        }
        result->done = true;
      },
      &result);
  // Pumps the main loop, because the callback only runs from there.
  EXPECT_TRUE(test_support::pump_until([&] { return result.done; }));
  return result.text;
}

// A report written by hand: a script, an image from the network with an
// error handler, and links.
class HostileReport : public BenchmarkDocument {
 public:
  // service_ is the host the report's image points at, so a fetch of it would show up at that
  // service.
  explicit HostileReport(std::string service) : service_(std::move(service)) {}
  std::string html() const override {
    // Each active part leaves a trace if it runs: the inline script or the image's error handler
    // rewrites #text, and the script link replaces the body. The tests check that the original
    // paragraph survives.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>"
           "<p id=\"text\">r\xc3\xa9sultat du rapport</p>"
           "<script>document.getElementById('text').textContent = 'script ran';</script>"
           "<img src=\"http://" +
           service_ +
           "/pixel.png\" "
           "onerror=\"document.getElementById('text').textContent = 'handler ran'\">"
           "<a id=\"web\" href=\"https://results.orvalis.example/ai/v1/42\">result</a>"
           "<a id=\"file\" href=\"file:///etc/passwd\">file</a>"
           "<a id=\"script\" href=\"javascript:document.body.textContent='link ran'\">script</a>"
           "</body></html>";
  }

 private:
  std::string service_;
};

// Each test points Application::instance_ at its own application and clears it afterwards, so no
// test sees another's.
class BenchmarkDocumentWindowGuiTest : public ::testing::Test {
 protected:
  void SetUp() override { Application::instance_ = &application_; }
  void TearDown() override { Application::instance_ = nullptr; }

  Application application_;
  test_support::FakeDialogs dialogs_;
  test_support::TempDir dir_;
};

TEST_F(BenchmarkDocumentWindowGuiTest, AnOpenedFileShowsItsReportAndItsWindowGoesWhenClosed) {
  base::ScopedRef<BenchmarkDocument> sample = testing::sample_document();
  // A non-ASCII UTF-8 file name, so the title check also shows that the name's bytes are kept.
  std::string path = dir_.write("r\xc3\xa9sultat.oq1", sample->json());
  dialogs_.files = {test_support::chosen(path)};
  // OnOpen takes its file from the choice queued in dialogs_.files.
  application_.OnOpen(nullptr);
  // The streamed message is evaluated only when the assertion fails, that is, when a box exists.
  ASSERT_TRUE(dialogs_.message_boxes.empty()) << dialogs_.message_boxes[0].text;

  GtkWindow* shown = test_support::find_toplevel("Benchmark Document Window");
  ASSERT_NE(shown, nullptr);
  // Maps the GTK toplevel back to the window object that owns it.
  auto* window = static_cast<BenchmarkDocumentWindow*>(ui::FrameWindow::from_window(shown));
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(gtk_window_get_title(shown), "r\xc3\xa9sultat.oq1 - Orvalis AI");
  EXPECT_EQ(window->path(), path);
  ASSERT_TRUE(test_support::pump_until([&] { return report_loaded(window); }));
  // The report is loaded as a string under about:blank, not from the file's address.
  EXPECT_STREQ(webkit_web_view_get_uri(window->view()), "about:blank");
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(window->view()), 1.0);

  std::string text = evaluate(window->view(), "document.body.innerText");
  EXPECT_NE(text.find("AMD Ryzen 7 7840U w/ Radeon 780M Graphics"), std::string::npos) << text;
  // Half a second of pumping lets the page render before the screenshot is taken.
  test_support::pump_for(0.5);
  test_support::save_screenshot(shown, "results-window");

  // Ctrl+S saves back to the file without asking. The report set the
  // graph widths, so the document was sealed again and still reads back
  // genuine.
  std::ofstream(path, std::ios::trunc) << "overwritten";
  // The file was overwritten first, so matching json() afterwards proves that this save wrote it.
  test_support::send_key(shown, GDK_KEY_s, GDK_CONTROL_MASK);
  // The one dialog is the open dialog; Save with a known path asks nothing.
  EXPECT_EQ(dialogs_.file_dialogs.size(), 1u);
  EXPECT_EQ(test_support::read_file(path), window->document()->json());
  base::ScopedRef<BenchmarkDocument> saved(BenchmarkDocument::load(path));
  ASSERT_NE(saved, nullptr);
  EXPECT_TRUE(saved->genuine());

  // Close gives the document back and frees the window (a leak would show
  // at exit under the leak checker).
  BenchmarkDocument* document = window->document();
  // The extra reference keeps the document alive after the window goes, so its count can still be
  // read.
  document->retain();
  int references = document->refcount();
  window->send_command(BenchmarkDocumentWindow::kClose);
  EXPECT_EQ(test_support::find_toplevel("Benchmark Document Window"), nullptr);
  // Closing dropped exactly the window's one reference.
  EXPECT_EQ(document->refcount(), references - 1);
  // Balances the retain above.
  document->release();
}

TEST_F(BenchmarkDocumentWindowGuiTest, TheReportRunsNoScriptLoadsNothingAndSendsLinksOut) {
  // One queued reply; received(0) stays false if the image request never reached the service.
  test_support::ResultsService service({test_support::ServiceReply(200, "")});
  base::ScopedRef<BenchmarkDocument> document(new HostileReport(service.host()));
  BenchmarkDocumentWindow* window = BenchmarkDocumentWindow::open(document.get());
  // A document opened without a path is titled Untitled.
  EXPECT_STREQ(gtk_window_get_title(window->window()), "Untitled - Orvalis AI");
  ASSERT_TRUE(test_support::pump_until([&] { return report_loaded(window); }));
  test_support::pump_for(0.5);

  // The paragraph is unchanged, so neither the inline script nor the image's error handler ran.
  EXPECT_EQ(evaluate(window->view(), "document.getElementById('text').textContent"),
            "r\xc3\xa9sultat du rapport");
  EXPECT_FALSE(service.received(0));

  // Each script ends in 0, so it yields a plain value after the click.
  evaluate(window->view(), "document.getElementById('web').click(); 0");
  evaluate(window->view(), "document.getElementById('file').click(); 0");
  evaluate(window->view(), "document.getElementById('script').click(); 0");
  test_support::pump_for(0.5);
  // Only the https link reaches opened_urls; the file and script links are neither opened nor
  // followed.
  EXPECT_EQ(dialogs_.opened_urls, std::vector<std::string>{"https://results.orvalis.example/ai/v1/42"});
  // The view itself never navigated away from the report.
  EXPECT_STREQ(webkit_web_view_get_uri(window->view()), "about:blank");
  EXPECT_EQ(evaluate(window->view(), "document.getElementById('text').textContent"),
            "r\xc3\xa9sultat du rapport");
  window->send_command(BenchmarkDocumentWindow::kClose);
}

}  // namespace
}  // namespace tarvo

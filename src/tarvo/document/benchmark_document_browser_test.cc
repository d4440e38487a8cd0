// The HTML report of a hostile document, exported and opened in headless
// Chromium: the page's DOM after load must hold the scores and every hostile
// text as text, and exactly the elements the template wrote.

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/string_util.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/report_fixtures.h"
#include "testing/headless_chromium.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

// Every start tag with its attributes, in document order.
std::vector<std::string> start_tags(const std::string& html) {
  static const std::regex tag("<[A-Za-z][^>]*>");
  std::vector<std::string> tags;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it)
    tags.push_back(it->str());
  return tags;
}

// A text node as the DOM serializer writes it.
std::string serialized_text(const std::string& text) {
  std::string out = base::replace_all(text, "&", "&amp;");
  out = base::replace_all(out, "<", "&lt;");
  return base::replace_all(out, ">", "&gt;");
}

TEST(BenchmarkDocumentBrowserTest, HostileReportRendersAsTextInChromium) {
  base::AssetManager::instance().load_archive("tarvo.vlix");
  base::ScopedRef<BenchmarkDocument> document = testing::hostile_report_fixture();
  ASSERT_NE(document, nullptr);
  const std::string html = document->html();

  test_support::TempDir dir;
  const std::string page = dir.file("report.html");
  std::ofstream(page, std::ios::binary) << html;
  const test_support::BrowserRun run = test_support::run_chromium(dir, {"--dump-dom", "file://" + page});
  ASSERT_TRUE(run.started) << run.errors;
  ASSERT_FALSE(run.timed_out) << run.errors;
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::string& dom = run.output;
  ASSERT_NE(dom.find("</html>"), std::string::npos) << dom.substr(0, 2000) << "\n" << run.errors;

  // The loaded page holds the elements of the plain twin's page, in order
  // and with the same attributes: nothing came from the document's texts,
  // and nothing was added by a script.
  EXPECT_EQ(start_tags(dom), start_tags(testing::report_fixture()->html()));

  for (const char* score : {"<span class=\"value\">1200</span>", "<span class=\"value\">300</span>",
                            "<span class=\"value\">1</span>", "<td class=\"number score\">1200</td>",
                            "<td class=\"number score\">300</td>", "<td class=\"number score\">0</td>",
                            "<td class=\"number\">98%</td>", "style=\"width: 25%\""})
    EXPECT_NE(dom.find(score), std::string::npos) << score;

  const testing::FixtureTexts texts = testing::hostile_texts();
  std::vector<std::string> shown = {texts.framework, texts.backend, texts.device, texts.date, texts.section,
                                    texts.rates[0], texts.rates[1],
                                    // the identity of the loaded document
                                    "Orvalis AI <svg onload=alert(3)>", "main\" autofocus onfocus=\"alert(4)",
                                    "&#x3C;script&#x3E;", "'><a href=//x>uuid</a>"};
  shown.insert(shown.end(), texts.workloads.begin(), texts.workloads.end());
  shown.insert(shown.end(), texts.metrics.begin(), texts.metrics.end());
  for (const std::string& text : shown)
    EXPECT_NE(dom.find(serialized_text(text)), std::string::npos) << "not shown as text: " << text;
}

}  // namespace
}  // namespace tarvo

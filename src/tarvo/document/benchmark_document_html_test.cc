/*
 * Checks the report's template context, its system-information groups and the rendered HTML page
 * against documents built by the report fixtures. The helpers read the context tree by key,
 * flatten the "sysinfo" list into indented lines and pull tag names out of a page, so each test
 * compares plain strings and vectors. The suite loads the asset archive once. The last test clears
 * the asset manager and loads the archive again, and tests that render pages after it need that
 * reload.
 */
#include <algorithm>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/file_path.h"
#include "base/gadget/metric_format.h"
#include "base/mustache/object.h"
#include "base/platform_directory.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/report_fixtures.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"

namespace tarvo {
namespace {

using Doc = base::ScopedRef<BenchmarkDocument>;
using testing::MetricSpec;

// The text of a scalar of the context; "<absent>" when there is none and
// "<not a string>" for another kind of value.
std::string text_at(const mustache::Object* map, const std::string& key) {
  // Callers only pass maps, so a static_cast is used; a key that is not set gives "<absent>"
  // rather than an empty text, which keeps a missing key apart from an empty value.
  const mustache::Object* value = static_cast<const mustache::HashMap*>(map)->get(key);
  if (!value) return "<absent>";
  if (const auto* text = dynamic_cast<const mustache::Value<std::string>*>(value)) return text->value();
  return "<not a string>";
}

// Gives nullopt when the key is missing or holds another value type, so asking for int where a
// double is stored fails the comparison instead of converting.
template <typename T>
std::optional<T> number_at(const mustache::Object* map, const std::string& key) {
  const auto* value =
      dynamic_cast<const mustache::Value<T>*>(static_cast<const mustache::HashMap*>(map)->get(key));
  return value ? std::optional<T>(value->value()) : std::nullopt;
}

// The key must hold an array: dynamic_cast to a reference throws std::bad_cast for any other kind
// of value.
const mustache::Array& list_at(const mustache::Object* map, const std::string& key) {
  return dynamic_cast<const mustache::Array&>(*static_cast<const mustache::HashMap*>(map)->get(key));
}

// The "sysinfo" list as lines: a group's title, then "  label=value" per row.
std::vector<std::string> sysinfo_lines(const BenchmarkDocument& document) {
  // The lines come from the full template context, so row texts are already markup text, which is
  // what the hostile-text test compares against.
  std::unique_ptr<mustache::HashMap> context = document.template_context();
  std::vector<std::string> lines;
  const mustache::Array& groups = list_at(context.get(), "sysinfo");
  for (size_t g = 0; g < groups.size(); ++g) {
    lines.push_back(text_at(groups.get(g), "name"));
    const mustache::Array& rows = list_at(groups.get(g), "values");
    for (size_t r = 0; r < rows.size(); ++r)
      lines.push_back("  " + text_at(rows.get(r), "name") + "=" + text_at(rows.get(r), "value"));
  }
  return lines;
}

// The rows of the group titled `title`; none when the group is not there.
std::optional<std::vector<std::string>> group_rows(const BenchmarkDocument& document,
                                                   const std::string& title) {
  const std::vector<std::string> lines = sysinfo_lines(document);
  // Titles never start with two blanks, so the search can only match a group title, never a row
  // line; a group with no rows gives an empty vector, and a missing group gives nullopt.
  auto it = std::find(lines.begin(), lines.end(), title);
  if (it == lines.end()) return std::nullopt;
  std::vector<std::string> rows;
  // rfind at position 0 tests for the two-blank prefix; the scan stops at the next title or at the
  // end.
  for (++it; it != lines.end() && it->rfind("  ", 0) == 0; ++it) rows.push_back(it->substr(2));
  return rows;
}

// Keeps only the tag name after '<', so two pages compare equal when they open the same elements
// in the same order, whatever their attributes or texts hold.
std::vector<std::string> start_tags(const std::string& html) {
  static const std::regex tag("<([A-Za-z][A-Za-z0-9]*)");
  std::vector<std::string> tags;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it)
    tags.push_back((*it)[1]);
  return tags;
}

class BenchmarkDocumentHtmlTest : public ::testing::Test {
 protected:
  // Loaded once for the whole suite, since html() and the localized titles read from it.
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }
};

TEST_F(BenchmarkDocumentHtmlTest, ContextOfTheFixture) {
  Doc document = testing::report_fixture();
  std::unique_ptr<mustache::HashMap> context = document->template_context();
  const mustache::Object* root = context.get();

  EXPECT_EQ(text_at(root, "platform"), "Orvalis AI 1.8.0 for Linux x86 (64-bit)");
  EXPECT_EQ(text_at(root, "platform_mobile"), "Linux x86 (64-bit)");
  EXPECT_EQ(text_at(root, "model"), "Test Laptop 13");
  EXPECT_EQ(text_at(root, "os"), "Debian GNU/Linux 12");
  EXPECT_EQ(text_at(root, "base_path"),
            base::FilePath::join(base::platform_directory(base::kProgramDirectory), "html/"));
  EXPECT_EQ(text_at(root, "version"), "Orvalis AI 1.8.0");
  EXPECT_EQ(text_at(root, "framework_name"), "ONNX");
  EXPECT_EQ(text_at(root, "date"), "2024-05-06 07:08:09 +0200");
  EXPECT_EQ(number_at<int>(root, "f32_score"), 1200);
  EXPECT_EQ(number_at<int>(root, "f16_score"), 300);
  EXPECT_EQ(number_at<int>(root, "i8_score"), 1);
  EXPECT_EQ(number_at<int>(root, "device_id"), 0);
  // The fixture's metric list is only counted here; its entries are not checked one by one.
  EXPECT_EQ(list_at(root, "metrics").size(), 14u);
  // The single-node elements give no key; "platform" is the text above.
  EXPECT_EQ(context->get("browser"), nullptr);

  const mustache::Array& sections = list_at(root, "sections");
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(text_at(sections.get(0), "name"), "AI");
  EXPECT_EQ(number_at<int>(sections.get(0), "f32_score"), 1200);
  const mustache::Array& workloads = list_at(sections.get(0), "workloads");
  ASSERT_EQ(workloads.size(), 3u);
  EXPECT_EQ(text_at(workloads.get(0), "name"), "Image Classification (SP)");
  EXPECT_EQ(number_at<int>(workloads.get(0), "score"), 1200);
  EXPECT_EQ(number_at<double>(workloads.get(0), "rate"), 80.0);
  EXPECT_EQ(text_at(workloads.get(0), "rate_string"), "80.0 IPS");
  EXPECT_EQ(text_at(workloads.get(0), "accuracy_percent"), "98%");
  EXPECT_EQ(text_at(workloads.get(1), "accuracy_percent"), "<absent>");

  // Only rows whose value is non-empty after trimming appear, in the order of the builder's
  // tables, under the four groups that are always present.
  EXPECT_EQ(sysinfo_lines(*document), (std::vector<std::string>{
                                          "AI Inference",
                                          "  AI Framework=ONNX",
                                          "  AI Backend=CPU",
                                          "  AI Device=Test Processor 8C",
                                          "System Information",
                                          "  Operating System=Debian GNU/Linux 12",
                                          "  Model=Test Laptop 13",
                                          "Processor Information",
                                          "  Name=Test Processor 8C",
                                          "  Topology=1 Processor, 8 Cores, 16 Threads",
                                          "  Base Frequency=3.30 GHz",
                                          "Memory Information",
                                          "  Memory Type=DDR5",
                                          "  Memory Timings=16-18-18-38 2T",
                                      }));
}

// Each case builds a document holding only its listed metrics and compares the rows of one group;
// a nullopt in rows means that group must not be shown at all.
TEST_F(BenchmarkDocumentHtmlTest, SysinfoRowsFollowTheMetrics) {
  // Computed rather than written out, because no case sets the processor counts, yet the topology
  // row is still shown for them.
  const std::string topology_of_nothing = gadget::processor_summary_text(0, 0, 0);
  struct Case {
    std::string what;
    std::vector<MetricSpec> metrics;
    std::string group;
    std::optional<std::vector<std::string>> rows;
  };
  // Rows follow the order of the builder's tables, not the order of the metrics given: in the
  // first case the release is listed first but shows second.
  const Case cases[] = {
      {"release shares the label",
       {{74, "22H2"}, {3, "Windows 11"}},
       "System Information",
       std::vector<std::string>{"Operating System=Windows 11", "Operating System=22H2"}},
      {"empty and blank texts give no row; values lose their blanks",
       {{3, ""}, {5, "   "}, {6, " "}, {31, " BIOS 1.2  "}},
       "System Information",
       std::vector<std::string>{"BIOS=BIOS 1.2"}},
      {"\"Unknown\" is a value",
       {{5, "Unknown"}, {6, "Unknown"}},
       "System Information",
       std::vector<std::string>{"Model=Unknown", "Motherboard=Unknown"}},
      {"one cluster: the clocks",
       {{45, "1", 1}, {46, "big"}, {15, "3.0 GHz", 3'000'000'000}, {69, "5000 MHz", 5000}, {10, "Phoenix"}},
       "Processor Information",
       std::vector<std::string>{"Topology=" + topology_of_nothing, "Base Frequency=3.0 GHz",
                                "Maximum Frequency=5000 MHz", "Processor Codename=Phoenix"}},
      {"clocks of 0 give no row; the name loses its padding",
       {{9, "   Virtual CPU 2.40GHz    "}, {15, "0.00 Hz", 0}, {69, "0 MHz", 0}},
       "Processor Information",
       std::vector<std::string>{"Name=Virtual CPU 2.40GHz", "Topology=" + topology_of_nothing}},
      {"two clusters: no clocks",
       {{45, "2", 2},
        {46, "4 x big"},
        {51, ""},
        {56, "unused"},
        {15, "3.0 GHz", 3'000'000'000},
        {69, "5000 MHz", 5000}},
       "Processor Information",
       std::vector<std::string>{"Topology=" + topology_of_nothing, "Cluster 1=4 x big", "Cluster 3=unused"}},
      {"timings all 0",
       {{77, "0"}, {82, "0"}, {29, "32 GB"}},
       "Memory Information",
       std::vector<std::string>{"Memory Size=32 GB"}},
      {"CAS latency alone",
       {{77, "16", 16}},
       "Memory Information",
       std::vector<std::string>{"Memory Timings=CL 16"}},
      {"OpenCL present with an empty text",
       {{2000, ""}, {2005, "GPU"}},
       "OpenCL Information",
       std::vector<std::string>{"Device=GPU"}},
      {"CUDA parts missing",
       {{3000, "RTX"}},
       "CUDA Information",
       std::vector<std::string>{"Device=RTX", "Compute Capability=."}},
      {"CUDA composed rows",
       {{3000, "RTX"}, {3074, "8"}, {3075, "9"}, {3001, "12"}, {3036, "GB"}},
       "CUDA Information",
       std::vector<std::string>{"Device=RTX", "Compute Capability=8.9", "Memory=12 GB"}},
      {"Metal", {{4000, "M3"}}, "Metal Information", std::vector<std::string>{"Device=M3"}},
      {"Vulkan", {{5000, "Radeon"}}, "Vulkan Information", std::vector<std::string>{"Device=Radeon"}},
      {"no OpenCL without metric 2000", {{2005, "GPU"}}, "OpenCL Information", std::nullopt},
      {"driver version",
       {{10028, "1.2.3"}},
       "AI Inference",
       std::vector<std::string>{"AI Driver Version=1.2.3"}},
  };
  // The case's description is printed with a failing comparison so the broken case can be named.
  for (const Case& c : cases) {
    Doc document = testing::document_with_metrics(c.metrics);
    EXPECT_EQ(group_rows(*document, c.group), c.rows) << c.what;
  }

  // Without metrics: the four fixed groups, empty but for the topology,
  // which is always shown.
  Doc bare = testing::document_with_metrics({});
  // With no metrics, the OpenCL, CUDA, Metal and Vulkan groups are left out entirely, while the
  // four fixed groups stay even when they are empty.
  EXPECT_EQ(sysinfo_lines(*bare),
            (std::vector<std::string>{"AI Inference", "System Information", "Processor Information",
                                      "  Topology=" + topology_of_nothing, "Memory Information"}));
  std::unique_ptr<mustache::HashMap> context = bare->template_context();
  // The platform text is still formatted around an empty platform, so only the program name and
  // "for " remain.
  EXPECT_EQ(text_at(context.get(), "platform"), "Orvalis AI 1.8.0 for ");
  EXPECT_EQ(text_at(context.get(), "platform_mobile"), "");
  EXPECT_EQ(text_at(context.get(), "model"), "");
}

// The hostile fixture holds markup and quote characters in its texts; the test checks that they
// are escaped in the context and that they add no element to the page.
TEST_F(BenchmarkDocumentHtmlTest, HostileTextsStayText) {
  Doc plain = testing::report_fixture();
  Doc hostile = testing::hostile_report_fixture();
  ASSERT_NE(hostile, nullptr);

  // Every string of the context is markup text, the localized ones too.
  std::unique_ptr<mustache::HashMap> context = hostile->template_context();
  EXPECT_EQ(text_at(context.get(), "framework_name"), "&lt;b&gt;ONNX&lt;/b&gt;");
  EXPECT_EQ(text_at(context.get(), "branch"), "main&quot; autofocus onfocus=&quot;alert(4)");
  // An already-encoded entity is escaped once more, so the page shows the entity's characters
  // instead of the character it names.
  EXPECT_EQ(text_at(context.get(), "commit"), "&amp;#x3C;script&amp;#x3E;");
  EXPECT_EQ(text_at(context.get(), "platform"),
            "Orvalis AI &lt;svg onload=alert(3)&gt; for Linux &lt;style&gt;*{display:none}&lt;/style&gt;");
  const mustache::Object* workload = list_at(list_at(context.get(), "sections").get(0), "workloads").get(2);
  EXPECT_EQ(text_at(workload, "name"), "Line\nbreak &amp; &lt;img src=x onerror=alert(2)&gt;");
  EXPECT_EQ(group_rows(*hostile, "AI Inference"),
            (std::vector<std::string>{"AI Framework=&lt;b&gt;ONNX&lt;/b&gt;",
                                      "AI Backend=CPU&quot; onmouseover=&quot;alert(1)",
                                      "AI Device=Ryzen &apos;quoted&apos; &amp; &lt;i&gt;co&lt;/i&gt;"}));
  // The system information of the text report keeps the stored texts.
  EXPECT_NE(hostile->sysinfo_text().find("Ryzen 'quoted' & <i>co</i>\n"), std::string::npos);

  // The page of the hostile twin has exactly the tags of the plain one: no
  // element comes from the document.
  const std::string plain_html = plain->html();
  const std::string hostile_html = hostile->html();
  EXPECT_EQ(start_tags(hostile_html), start_tags(plain_html));
  // Equal counts of '<' show that no escaped text let a raw angle bracket through, whatever its
  // position, beyond the tag-name comparison above.
  EXPECT_EQ(std::count(hostile_html.begin(), hostile_html.end(), '<'),
            std::count(plain_html.begin(), plain_html.end(), '<'));
  for (const char* piece : {"&lt;script&gt;alert(1)&lt;/script&gt;", "Name, with &quot;quotes&quot;, commas",
                            "&lt;u&gt;80 IPS&lt;/u&gt;", "AI&lt;/h2&gt;&lt;h1&gt;x",
                            "3.30 &amp;lt;GHz&amp;gt;", "&apos;&gt;&lt;a href=//x&gt;uuid&lt;/a&gt;"})
    EXPECT_NE(hostile_html.find(piece), std::string::npos) << piece;
}

// html() recomputes the bar widths on the document, so verify() is run afterwards to check that
// the document still counts as genuine.
TEST_F(BenchmarkDocumentHtmlTest, PageShowsScoresAndBarsAndStaysGenuine) {
  Doc document = testing::report_fixture();
  const std::string html = document->html();
  document->verify();
  EXPECT_TRUE(document->genuine()) << "sealed again over the rescaled bars";
  for (const char* piece :
       {"<!DOCTYPE html>", "<span class=\"value\">1200</span>", "<span class=\"value\">300</span>",
        "<span class=\"value\">1</span>", "<td class=\"number score\">1200</td>", "style=\"width: 100%\"",
        "style=\"width: 25%\"", "style=\"width: 0%\"", "<td class=\"number\">98%</td>", "&#8211;</td>",
        "<dd>Test Processor 8C</dd>", "Single Precision Score", "Orvalis AI 1.8.0 for Linux x86 (64-bit)"})
    EXPECT_NE(html.find(piece), std::string::npos) << piece;
  // Self-contained: nothing that runs or loads.
  for (const char* absent : {"<script", "<link", "<img", "src=", "href=", "url(", "@import"})
    EXPECT_EQ(html.find(absent), std::string::npos) << absent;

  // Bars against the top score, truncated: 750 and 999 of 1000.
  Doc widths = testing::document_with_metrics({});
  // The top score, 1000, gets 100; 750 gives 75; 999 gives 99.9, which is truncated to 99 rather
  // than rounded up to 100.
  testing::add_section(*widths, 1, "AI", {{1111, "a", 1000}, {1121, "b", 750}, {1131, "c", 999}});
  const std::string bars = widths->html();
  const base::NodeArray& workloads = static_cast<SectionNode*>(widths->sections()[0])->workloads();
  std::vector<int32_t> seen;
  for (const base::Node* node : workloads)
    seen.push_back(static_cast<const WorkloadNode*>(node)->graph_width());
  EXPECT_EQ(seen, (std::vector<int32_t>{100, 75, 99}));
  EXPECT_NE(bars.find("style=\"width: 99%\""), std::string::npos);
}

// Clearing the asset manager removes the report template, so html() must throw and render nothing.
TEST_F(BenchmarkDocumentHtmlTest, MissingTemplateFailsAndRendersNothing) {
  Doc document = testing::report_fixture();
  base::AssetManager::instance().clear();
  try {
    (void)document->html();
    ADD_FAILURE() << "html() without its template";
  } catch (const std::runtime_error& error) {
    // The message names the template's asset path, so a missing archive can be told apart from
    // other failures.
    EXPECT_STREQ(error.what(), "Unable to find asset \"html/inference-benchmark.html.mustache\"");
  }
  // Reloaded so that any test that runs afterwards still finds the template.
  base::AssetManager::instance().load_archive("tarvo.vlix");
}

}  // namespace
}  // namespace tarvo

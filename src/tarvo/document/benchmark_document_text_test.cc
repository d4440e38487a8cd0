/*
 * Checks the plain-text report and the CSV export of BenchmarkDocument against exact expected text
 * built from the shared fixtures. It also checks two rules for texts taken from a document: they
 * reach the terminal report with every control character replaced, and they reach the CSV as
 * well-formed fields that a spreadsheet reads as text. A small CSV reader turns each export back
 * into records, so quoting is judged by reading it back and not by string search alone.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/report_fixtures.h"

namespace tarvo {
namespace {

using Doc = base::ScopedRef<BenchmarkDocument>;

// The heading row of every export, written even when the document has no workloads; its texts are
// string-table texts, so it matches only with the suite's archive loaded.
constexpr char kCsvHeader[] =
    "Workload,Section ID,Workload ID,Score,Runtime (s),Rate (inferences per second),Accuracy\n";

// What sysinfo_text gives for report_fixture: each group name on its own line, then each row
// indented two spaces with its name padded to 30 columns ("AI Framework" is 12 characters, then 18
// spaces), and a blank line closing every group.
constexpr char kFixtureSysinfo[] =
    "AI Inference\n"
    "  AI Framework                  ONNX\n"
    "  AI Backend                    CPU\n"
    "  AI Device                     Test Processor 8C\n"
    "\n"
    "System Information\n"
    "  Operating System              Debian GNU/Linux 12\n"
    "  Model                         Test Laptop 13\n"
    "\n"
    "Processor Information\n"
    "  Name                          Test Processor 8C\n"
    "  Topology                      1 Processor, 8 Cores, 16 Threads\n"
    "  Base Frequency                3.30 GHz\n"
    "\n"
    "Memory Information\n"
    "  Memory Type                   DDR5\n"
    "  Memory Timings                16-18-18-38 2T\n"
    "\n";

// A record parser that follows RFC 4180 (quoted fields may hold commas,
// doubled quotes and line breaks); records end with "\n".
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  // Starts with one record holding one empty field, so every character can go into
  // records.back().back(). A line feed opens the next record the same way, so when the text ends
  // with a line feed the last record is still that lone empty field, which is checked and dropped
  // below. An empty text gives no records.
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = records.back().back();
    if (quoted) {
      // A doubled quote inside a quoted field stands for one quote; the bound check keeps a quote
      // at the very end of the text from reading past it.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      // An opening quote is accepted only at the start of a field, so a quote that csv_field left
      // bare in the middle of a field fails here.
      EXPECT_TRUE(field.empty()) << "a quote inside an unquoted field at " << i;
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\n') {
      records.emplace_back(1);
    } else {
      field += c;
    }
  }
  // Both checks catch a cut-off export: a quoted field left open, or a last record with no line
  // feed after it.
  EXPECT_FALSE(quoted) << "a quoted field runs to the end";
  EXPECT_EQ(records.back(), std::vector<std::string>(1)) << "the last record ends with a line feed";
  records.pop_back();
  return records;
}

class BenchmarkDocumentTextTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test; the expected headings and labels assume the texts
  // loaded from this archive.
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }
};

TEST_F(BenchmarkDocumentTextTest, TextReportAndCsvOfTheFixture) {
  Doc document = testing::report_fixture();
  EXPECT_EQ(document->sysinfo_text(), kFixtureSysinfo);
  // The section's precision scores, as the console shows them after a run
  // (the aborted Q workload counts as 1); its overall score, which nothing
  // computes, is not shown.
  constexpr char kScores[] =
      "  Single Precision Score        1200\n"
      "  Half Precision Score           300\n"
      "  Quantized Score                  1\n";
  // Each line is two spaces, then the label padded to 28 columns, then the score right-aligned in
  // 6: "Single Precision Score" is 22 characters, so 6 pad spaces and 2 from setw come before
  // 1200.
  EXPECT_EQ(document->sections_text(), kScores);
  // text() is the sysinfo block, one more line feed, then for each section a title line and two
  // lines per workload, then the summary title and sections_text(). The expected bars give 40
  // marks to the highest score, 1200, and 10 to 300; the aborted workload shows its own score, 0,
  // and no marks, though the section counts it as 1.
  EXPECT_EQ(document->text(), std::string(kFixtureSysinfo) +
                                  "\n"
                                  "AI Performance\n"
                                  "  Image Classification (SP)\n"
                                  "           "
                                  "   1200 ||||||||||||||||||||||||||||||||||||||||\n"
                                  "  Image Classification (HP)\n"
                                  "           "
                                  "    300 ||||||||||\n"
                                  "  Image Classification (Q)\n"
                                  "           "
                                  "      0 \n"
                                  "\n"
                                  "Benchmark Summary\n" +
                                  kScores);
  // Numbers go through the classic locale in the default form of 6 significant digits: 1234567.8
  // is written 1.23457e+06 and 1.5e-05 keeps its exponent. Accuracy is the first value only (0.987
  // of 0.987 and 0.5), and 0 for a workload without one.
  EXPECT_EQ(document->csv(), std::string(kCsvHeader) +
                                 "Image Classification (SP),1,1111,1200,0.0125,80,0.987\n"
                                 "Image Classification (HP),1,1112,300,1.5e-05,1.23457e+06,0\n"
                                 "Image Classification (Q),1,1113,0,0,0,0\n");
}

TEST_F(BenchmarkDocumentTextTest, ShapesWithoutWorkloads) {
  Doc empty = testing::document_with_metrics({});
  // With no sections, only the extra line feed and the summary title follow the sysinfo block, and
  // the CSV is the heading row alone.
  EXPECT_EQ(empty->text(), empty->sysinfo_text() + "\nBenchmark Summary\n");
  EXPECT_EQ(empty->csv(), kCsvHeader);

  // A section without workloads still has its title and score lines.
  Doc two = testing::document_with_metrics({});
  // Both sections get id 1; with no workloads compute_scores finds no precision, so the first
  // section's three scores stay 0, as the first three summary lines show.
  testing::add_section(*two, 1, "First", {});
  testing::add_section(*two, 1, "Second", {{1111, "W", 5, 0.5, 2.0, "2.00 IPS", {1.0}}});
  // As the only workload, W holds the highest score and gets the full 40 marks.
  EXPECT_EQ(two->text(), two->sysinfo_text() +
                             "\n"
                             "First Performance\n"
                             "\n"
                             "Second Performance\n"
                             "                     W\n"
                             "                 5 ||||||||||||||||||||||||||||||||||||||||\n"
                             "\n"
                             "Benchmark Summary\n"
                             "  Single Precision Score           0\n"
                             "  Half Precision Score             0\n"
                             "  Quantized Score                  0\n"
                             "  Single Precision Score           5\n"
                             "  Half Precision Score             0\n"
                             "  Quantized Score                  0\n");
  // Only the second section contributes a row; the rate 2.0 prints as 2 and the accuracy 1.0 as 1.
  EXPECT_EQ(two->csv(), std::string(kCsvHeader) + "W,1,1111,5,0.5,2,1\n");
}

TEST_F(BenchmarkDocumentTextTest, TextReportOfALoadedDocumentHoldsNoControlCharacter) {
  // A shared result whose texts would clear the reader's screen, set the
  // window title, start a C1 sequence or forge a report line.
  Doc document = testing::document_with_metrics({});
  testing::add_section(*document, 1, "AI\x1B[2J",
                       {{1111, "Name\x1B]0;title\x07", 5, 0.5, 2.0, "2.00 IPS", {1.0}},
                        {1112,
                         "Line\nAI Score 9999\r\xC2\x9B"
                         "31m",
                         3,
                         0.5,
                         2.0,
                         "\x1B[1A",
                         {1.0}}});
  document->set_framework(3, "ONNX\x1B[31m");
  // Written to JSON and read back with from_json, as a loaded result is; the assert stops the test
  // if no document comes back.
  Doc loaded(BenchmarkDocument::from_json(document->json()));
  ASSERT_NE(loaded, nullptr);
  const std::string text = loaded->text();
  // Every byte must be a line feed, printable ASCII, or 0x80 and up; 0x7F is excluded. A 0xC2 lead
  // byte must not be followed by 0x80 to 0x9F, which in UTF-8 would encode a C1 control.
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || byte == '\n') << "byte " << int{byte} << " at " << i;
    if (byte == 0xC2 && i + 1 < text.size()) {
      EXPECT_GT(static_cast<unsigned char>(text[i + 1]), 0x9F) << "a C1 control at " << i;
    }
  }
  // U+FFFD in UTF-8: each control character in a document text is expected to appear as this
  // replacement, with the rest of the text kept.
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_NE(text.find("AI" + fffd + "[2J Performance\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Name" + fffd + "]0;title" + fffd + "\n"), std::string::npos) << text;
  // The line feed and the carriage return each become one replacement, and the two-byte C1
  // character becomes a single one, so no new line starts inside the report.
  EXPECT_NE(text.find("Line" + fffd + "AI Score 9999" + fffd + fffd + "31m\n"), std::string::npos) << text;
  // The framework text reaches the report through the sysinfo rows.
  EXPECT_NE(text.find("ONNX" + fffd + "[31m\n"), std::string::npos) << text;
}

TEST_F(BenchmarkDocumentTextTest, CsvTextThatASpreadsheetWouldRunIsQuotedAsText) {
  Doc document = testing::document_with_metrics({});
  testing::add_section(*document, 1, "AI",
                       {{1111, "=HYPERLINK(\"http://x\")", 5, 0.5, 2.0},
                        {1112, "+1", 0, 0.0, -0.5},
                        {1113, "-2+3", 0, 0.0, 0.0},
                        {1121, "@SUM(A1)", 0, 0.0, 0.0},
                        {1122, "Image Classification (HP) =1", 0, 0.0, 0.0}});
  // The heading row plus five workload rows; the parser undoes the quoting, so each field is
  // compared as a spreadsheet would read it.
  const std::vector<std::vector<std::string>> records = parse_csv(document->csv());
  ASSERT_EQ(records.size(), 6u);
  // A name beginning with '=', '+', '-' or '@' keeps its text with an apostrophe in front, and its
  // inner quotes come back single.
  EXPECT_EQ(records[1][0], "'=HYPERLINK(\"http://x\")");
  EXPECT_EQ(records[2][0], "'+1");
  EXPECT_EQ(records[3][0], "'-2+3");
  EXPECT_EQ(records[4][0], "'@SUM(A1)");
  // An '=' later in the name does not count, so this name is written as it stands.
  EXPECT_EQ(records[5][0], "Image Classification (HP) =1");
  // Numbers stay numbers: a negative rate keeps its sign and no quote.
  EXPECT_EQ(records[2][5], "-0.5");
  const std::string csv = document->csv();
  // The raw row shows both rules at once: the name is quoted with its apostrophe, and the negative
  // rate stays bare.
  EXPECT_NE(csv.find("\n\"'+1\",1,1112,0,0,-0.5,0\n"), std::string::npos) << csv;
}

TEST_F(BenchmarkDocumentTextTest, HostileNamesGiveWellFormedCsv) {
  Doc hostile = testing::hostile_report_fixture();
  ASSERT_NE(hostile, nullptr);
  const std::string csv = hostile->csv();
  // In the raw export inner quotes are doubled and the whole field is quoted; the line break stays
  // as it is inside the quotes, unlike in the text report.
  EXPECT_NE(csv.find("\n\"Name, with \"\"quotes\"\", commas\",1,1112,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n\"Line\nbreak & <img src=x onerror=alert(2)>\",1,1113,"), std::string::npos) << csv;
  const std::vector<std::vector<std::string>> records = parse_csv(csv);
  // The heading row plus three workload rows, so the field holding a line break did not split its
  // record.
  ASSERT_EQ(records.size(), 4u);
  const std::vector<std::string> names = testing::hostile_texts().workloads;
  for (size_t i = 0; i < records.size(); ++i) {
    // Seven fields in every record, heading row included, shows that no comma inside a name split
    // a field.
    ASSERT_EQ(records[i].size(), 7u) << i;
    if (i > 0) {
      EXPECT_EQ(records[i][0], names[i - 1]);
    }
  }
  EXPECT_EQ(records[1][2], "1111");
  // The aborted third workload has no accuracy and is written as 0.
  EXPECT_EQ(records[3][6], "0");
}

}  // namespace
}  // namespace tarvo

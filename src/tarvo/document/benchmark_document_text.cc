// The plain-text report and the CSV export.
//
// The text report is shown on a terminal (--load) or saved to be read on
// one, and a document read from a file is outside input: every text it
// takes from the document goes through base::terminal_text, so no escape
// sequence or line break in a shared result acts on the reader's terminal.

#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

#include "base/string_table.h"
#include "base/string_util.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"

namespace tarvo {
namespace {

// A stream with the default settings whatever the global locale says:
// plain decimal integers, doubles in the general form of 6 digits, '.'.
class ReportStream : public std::ostringstream {
 public:
  ReportStream() { imbue(std::locale::classic()); }
};

// One CSV text field: as it stands, or quoted with its quotes doubled when
// it holds a comma, a double quote or a line break (RFC 4180). A text that
// a spreadsheet would take for a formula (one that begins with '=', '+',
// '-' or '@') is quoted with an apostrophe in front, which makes it text.
// Numbers are written as they are, never through here.
std::string csv_field(std::string_view text) {
  const bool formula = !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos;
  if (!formula && text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  return "\"" + std::string(formula ? "'" : "") + base::replace_all(text, "\"", "\"\"") + "\"";
}

const SectionNode& section_at(const base::Node* node) { return *static_cast<const SectionNode*>(node); }
const WorkloadNode& workload_at(const base::Node* node) { return *static_cast<const WorkloadNode*>(node); }

}  // namespace

std::string BenchmarkDocument::text() const {
  base::StringTable& texts = base::StringTable::instance();
  const float max_score = static_cast<float>(max_workload_score());
  ReportStream out;
  out << sysinfo_text() << "\n";
  for (const base::Node* node : sections_) {
    const SectionNode& section = section_at(node);
    out << texts.format("document_title_performance", base::terminal_text(section.section_name())) << "\n";
    for (const base::Node* workload : section.workloads()) out << workload_at(workload).text_line(max_score);
    out << "\n";
  }
  out << texts.format("document_title_summary") << "\n";
  out << sections_text();
  return out.str();
}

std::string BenchmarkDocument::sections_text() const {
  base::StringTable& texts = base::StringTable::instance();
  ReportStream out;
  for (const base::Node* node : sections_) {
    const SectionNode& section = section_at(node);
    // The precision scores, as the console shows them after a run; the
    // section's overall score is never computed.
    const struct {
      const char* label;
      int32_t score;
    } scores[] = {
        {base::text_key("document_f32_score"), section.f32_score()},
        {base::text_key("document_f16_score"), section.f16_score()},
        {base::text_key("document_i8_score"), section.i8_score()},
    };
    for (const auto& score : scores)
      out << "  " << base::pad(texts.format(score.label), 28, true) << std::setw(6) << score.score << "\n";
  }
  return out.str();
}

std::string BenchmarkDocument::sysinfo_text() const {
  ReportStream out;
  for (const SysinfoGroup& group : sysinfo()) {
    out << base::terminal_text(group.name) << "\n";
    for (const SysinfoRow& row : group.values)
      out << "  " << base::pad(base::terminal_text(row.name), 30, true) << base::terminal_text(row.value)
          << "\n";
    out << "\n";
  }
  return out.str();
}

std::string BenchmarkDocument::csv() const {
  base::StringTable& texts = base::StringTable::instance();
  ReportStream out;
  const char* const headings[] = {
      base::text_key("csv_header_workload_name"), base::text_key("csv_header_section_id"),
      base::text_key("csv_header_workload_id"),   base::text_key("document_header_score"),
      base::text_key("csv_header_runtime"),       base::text_key("csv_header_performance"),
      base::text_key("csv_header_accuracy"),
  };
  const char* separator = "";
  for (const char* heading : headings) {
    out << separator << csv_field(texts.format(heading));
    separator = ",";
  }
  out << "\n";
  for (const base::Node* section_node : sections_) {
    const SectionNode& section = section_at(section_node);
    for (const base::Node* workload_node : section.workloads()) {
      const WorkloadNode& workload = workload_at(workload_node);
      const double accuracy = workload.accuracy().empty() ? 0.0 : workload.accuracy().front();
      out << csv_field(workload.workload_name()) << "," << section.id() << "," << workload.id() << ","
          << workload.score() << "," << workload.runtime() << "," << workload.rate() << "," << accuracy
          << "\n";
    }
  }
  return out.str();
}

}  // namespace tarvo

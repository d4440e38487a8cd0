// BenchmarkDocument: the result document of one benchmark run.
//
// A document (base/document/document.h) of type 1, version 1, that adds the
// run's identity (date, clocks, framework, backend and device), its scores
// and the tree of sections (SectionNode) and their workloads (WorkloadNode).
// The driver creates one per run, fills it and seals it; afterwards the same
// object serves every output form: JSON text for files and the upload, the
// binary form on the backend pipe, XML, and the reports.
//
// Elements, in order (never reorder: the order is the JSON member order, the
// binary tags and the checksum text):
//
//   index key               kind        optional  notes
//   0-7   document_type .. uuid (the document's own; checksum not counted)
//   8     system_uuid       string
//   9     metrics           node array            gadget::SystemMetricNode
//   10    browser           node        yes       base::BrowserNode
//   11    platform          node        yes       base::PlatformNode
//   12    date              string                start of the run
//   13    clock             double                process clock at the start
//   14    runtime           double                seconds the run took
//   15    score             int32                 the first section's score
//   16    f32_score         int32                 its single-precision score
//   17    f16_score         int32                 its half-precision score
//   18    i8_score          int32                 its quantized score
//   19    framework_id      int32                 -1 until the driver sets it
//   20    framework_name    string
//   21    backend_id        int32
//   22    backend_name      string
//   23    device_id         int32       yes
//   24    device_name       string      yes
//   25    sections          node array            SectionNode
//
// Doubles never enter the checksum, so a document stays genuine when its
// runtime is set after sealing.
//
// Stored forms come back through from_json, load and from_binary. Each
// decodes strictly (every member of the right type and range), then checks
// what the decoders cannot: texts are valid UTF-8 without zero bytes, metric
// texts printable, the browser address an http(s) address, graph widths 0 to
// 100 and fallback flags 0 or 1. A document that fails any of it is refused
// with an ERROR record naming the field; one whose checksum does not match
// its content is returned, but not genuine.
//
// Encoding (json, binary) seals first a document that is genuine and was
// never sealed; a document that is not genuine keeps its stored checksum, so
// saving an edited document never makes it genuine.
//
// Ownership: reference-counted, created with new; the creator holds the first
// reference. The document holds one reference to each section.

#ifndef TARVO_DOCUMENT_BENCHMARK_DOCUMENT_H_
#define TARVO_DOCUMENT_BENCHMARK_DOCUMENT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/document/document.h"
#include "base/refcountable.h"

namespace tarvo {

class BenchmarkDocument : public base::Document {
 public:
  static constexpr int32_t kDocumentType = 1;
  static constexpr int32_t kDocumentVersion = 1;

  // A genuine, unsealed document with this build's identity (BuildInfo),
  // ids -1, empty names and date, clocks and scores 0 and no sections.
  BenchmarkDocument();
  // Releases every section.
  ~BenchmarkDocument() override;

  // Each returns a new document or null after an ERROR record: the text or
  // file is not JSON ("json_loads(): ..."), a member is missing or does not
  // fit ("JSONEncoder::decode(): ..."), the bytes are no accepted binary
  // document, or a field is out of range ("BenchmarkDocument: ...").
  [[nodiscard]] static base::ScopedRef<BenchmarkDocument> from_json(const std::string& text);
  // Reads the JSON file at `path`. A file that cannot be opened or read
  // gives null with a WARNING record naming the system's reason, whose errno
  // value goes to `read_error` (when not null; 0 in every other case). A
  // file larger than kMaxFileSize is refused unread.
  [[nodiscard]] static base::ScopedRef<BenchmarkDocument> load(const std::string& path,
                                                               int* read_error = nullptr);
  [[nodiscard]] static base::ScopedRef<BenchmarkDocument> from_binary(const std::string& bytes);

  // The largest JSON file load() reads: far above any real result.
  static constexpr size_t kMaxFileSize = size_t{64} << 20;

  const std::vector<base::NodeElement>& elements() const override;
  // "tarvo", the XML root tag.
  std::string name() const override;

  // Empty: the checksum is the SHA-1 of the checksum text alone.
  std::string checksum_salt() const override;
  // The results service's host, a build setting (upload_settings.h).
  std::string upload_host() const override;
  // "/ai/v1/".
  std::string upload_path() const override;

  std::string binary() const override;
  std::string json() const override;

  // The reports (benchmark_document_html.cc, benchmark_document_text.cc).
  // Each is built afresh from the document as it is now; lines end in "\n".
  //
  // The report's template context, a new tree owned by the caller: every
  // element of kinds 1 to 5 and every node list (the sections with their
  // workloads) under its key; "platform" (the localized "document_version"
  // of the version and metric 1), "platform_mobile" (metric 1), "model"
  // (metric 5), "os" (metric 3), "base_path" (the program's "html/" folder);
  // and "sysinfo", the groups of sysinfo() as maps of "name" and "values",
  // each row a map of "name" and "value". The template engine writes values
  // as they stand, and a document read from a file is outside input, so
  // every string in the tree is markup text (base::markup_text): inert in
  // an element or a quoted attribute of the page.
  std::unique_ptr<mustache::HashMap> template_context() const override;
  // The HTML report: the archive's template kReportTemplate rendered over
  // template_context(), after compute_graph_widths() has rescaled the bars
  // (so this changes the document; a genuine one is sealed again). Throws
  // the asset manager's std::runtime_error when the template is missing, and
  // the template engine's errors.
  std::string html() const override;
  // The CSV table of the workloads: a header line of localized headings,
  // then per workload of every section "name,section id,workload id,score,
  // runtime,rate,first accuracy (0 without one)", doubles in the default
  // stream form. A field holding a comma, a double quote or a line break is
  // quoted as RFC 4180 asks (quotes inside doubled); a text field that
  // begins with '=', '+', '-' or '@' is quoted with an apostrophe before it,
  // so that a spreadsheet does not run it as a formula.
  std::string csv() const override;
  // The plain-text report: sysinfo_text(), an empty line, per section its
  // title, the two lines of each workload (WorkloadNode::text_line against
  // max_workload_score()) and an empty line, then the summary title and
  // sections_text(). Every text from the document goes through
  // base::terminal_text: no control character of a stored text reaches the
  // report, whose own line breaks are the only ones.
  virtual std::string text() const;
  // Per section three lines, its single-precision, half-precision and
  // quantized scores, each "  " + the localized label padded to 28 bytes +
  // the score right-aligned in 6, as the console shows them after a run.
  virtual std::string sections_text() const;
  // Per group of sysinfo() its title, then per row "  " + the label padded
  // to 30 bytes + the value, then an empty line.
  virtual std::string sysinfo_text() const;

  // One labelled line of the system information.
  struct SysinfoRow {
    std::string name;   // the localized label
    std::string value;  // the metric's text as stored
  };
  // A titled group of rows; groups 1 to 4 are always there, rows or not.
  struct SysinfoGroup {
    std::string name;  // the localized title
    std::vector<SysinfoRow> values;
  };
  // The system information of the document, sorted into groups: AI
  // inference (framework, backend, device, driver version), system,
  // processor, memory, and OpenCL, CUDA, Metal and Vulkan when the document
  // holds their first metric. A row whose metric is missing or empty is left
  // out, except the few that are composed of several metrics.
  std::vector<SysinfoGroup> sysinfo() const;

  // The archive asset of the HTML report's template.
  static constexpr char kReportTemplate[] = "html/inference-benchmark.html.mustache";

  // "tarvo".
  virtual std::string type_name() const;
  // The localized description of this kind of document.
  virtual std::string description() const;
  // One title line: the text of metric 5 (the model), a blank, the
  // description, " - ", the local time as "%Y-%m-%d %H:%M:%S" and the type
  // name directly behind it.
  virtual std::string text_header() const;
  // Copies the first section's four scores; without sections sets score to
  // 0 and leaves the others.
  virtual void compute_scores();
  // Sets every workload's graph width to score * 100 / max_workload_score(),
  // truncated and held to 0..100, between begin_update and end_update: a
  // genuine document is sealed again, one that is not genuine stays so.
  virtual void compute_graph_widths();
  // The highest workload score of all sections; 1 when there is none or it
  // is not above 0.
  virtual int32_t max_workload_score() const;

  // The text and integer of the first metric with this id; empty and 0 when
  // there is none.
  std::string metric_value(int32_t id) const;
  int64_t metric_ivalue(int32_t id) const;

  const std::string& date() const { return date_; }
  void set_date(std::string date) { date_ = std::move(date); }
  double clock() const { return clock_; }
  void set_clock(double clock) { clock_ = clock; }
  double runtime() const { return runtime_; }
  void set_runtime(double runtime) { runtime_ = runtime; }

  int32_t score() const { return score_; }
  int32_t f32_score() const { return f32_score_; }
  int32_t f16_score() const { return f16_score_; }
  int32_t i8_score() const { return i8_score_; }

  int32_t framework_id() const { return framework_id_; }
  const std::string& framework_name() const { return framework_name_; }
  void set_framework(int32_t id, std::string name) {
    framework_id_ = id;
    framework_name_ = std::move(name);
  }
  int32_t backend_id() const { return backend_id_; }
  const std::string& backend_name() const { return backend_name_; }
  void set_backend(int32_t id, std::string name) {
    backend_id_ = id;
    backend_name_ = std::move(name);
  }
  int32_t device_id() const { return device_id_; }
  const std::string& device_name() const { return device_name_; }
  void set_device(int32_t id, std::string name) {
    device_id_ = id;
    device_name_ = std::move(name);
  }

  const std::string& checksum_value() const { return checksum_; }
  const std::string& uuid() const { return uuid_; }
  const std::string& branch() const { return branch_; }
  const std::string& commit() const { return commit_; }

  // SectionNode children in run order; an appended node's reference goes to
  // the document.
  base::NodeArray& sections() { return sections_; }
  const base::NodeArray& sections() const { return sections_; }

  // The first field of a decoded document that is out of range, as
  // "sections[0].workloads[2].graph_width: 140 is not within 0..100"; none
  // when every field fits.
  std::optional<std::string> out_of_range_field() const;

 private:
  // Seals a genuine document that was never sealed, before it is encoded.
  void seal_if_new() const;

  std::string date_;
  double clock_ = 0.0;
  double runtime_ = 0.0;
  int32_t score_ = 0;
  int32_t f32_score_ = 0;
  int32_t f16_score_ = 0;
  int32_t i8_score_ = 0;
  int32_t framework_id_ = -1;
  std::string framework_name_;
  int32_t backend_id_ = -1;
  std::string backend_name_;
  int32_t device_id_ = -1;
  std::string device_name_;
  base::NodeArray sections_;
};

}  // namespace tarvo

#endif  // TARVO_DOCUMENT_BENCHMARK_DOCUMENT_H_

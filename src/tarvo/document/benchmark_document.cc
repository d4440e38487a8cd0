/*
 * Implements the benchmark result document. Its element table drives base::Document's generic
 * JSON, binary and checksum encoding, and decoding fills the same fields. A document read back
 * through from_json, load or from_binary is decoded first, then refused if a text, metric value,
 * browser address, graph width or fallback flag is out of bounds. json() and binary() seal a
 * genuine document that has no checksum yet, before encoding. The score helpers copy the first
 * section's scores to the document and rescale each workload's bar width against the highest
 * workload score.
 */
#include "tarvo/document/benchmark_document.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include <fmt/core.h>

#include "base/document/binary_encoder.h"
#include "base/document/browser_node.h"
#include "base/document/json_encoder.h"
#include "base/document/platform_node.h"
#include "base/gadget/system_metric_catalogue.h"
#include "base/gadget/system_metric_node.h"
#include "base/logging.h"
#include "base/posix_util.h"
#include "base/string_table.h"
#include "base/string_util.h"
#include "base/unique_fd.h"
#include "tarvo/build_info.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"
#include "tarvo/upload_settings.h"

namespace tarvo {
namespace {

using base::kElementDouble;
using base::kElementInt32;
using base::kElementNode;
using base::kElementNodeArray;
using base::kElementString;
using base::make_node_element;
using base::new_node;

// Used both as the XML root name and as the type name.
constexpr char kTypeName[] = "tarvo";
constexpr char kUploadPath[] = "/ai/v1/";

std::string join(const std::string& path, const std::string& name) {
  // An empty path marks a top-level element, so no leading dot: "" and "date" give "date", while
  // "browser" and "url" give "browser.url".
  return path.empty() ? name : path + "." + name;
}

// The first text of `node` or its children (found through the element
// table) that is not valid UTF-8 or holds a zero byte: such a text cannot be
// written as JSON unchanged.
std::optional<std::string> unfit_text(const base::Node& node, const std::string& path) {
  // Walks the element table rather than named fields, so string elements at any depth are reached.
  // The first bad one ends the walk with its path, such as "sections[0]..." for a text inside the
  // first section.
  for (const base::NodeElement& element : node.elements()) {
    const std::string where = join(path, element.name);
    switch (element.kind) {
      case kElementString: {
        const std::string& text = *node.element_ptr<std::string>(element);
        // Tested before UTF-8, so a text with both faults is reported for its zero byte.
        if (text.find('\0') != std::string::npos) return where + ": holds a zero byte";
        if (!base::is_utf8(text)) return where + ": not UTF-8 text";
        break;
      }
      case kElementNodeArray: {
        const base::NodeArray& children = *node.element_ptr<base::NodeArray>(element);
        for (size_t i = 0; i < children.size(); ++i)
          if (auto unfit = unfit_text(*children[i], fmt::format("{}[{}]", where, i))) return unfit;
        break;
      }
      case kElementNode:
        // An optional child that is absent is a null pointer and is skipped.
        if (const base::Node* child = *node.element_ptr<base::Node*>(element))
          if (auto unfit = unfit_text(*child, where)) return unfit;
        break;
      // Numbers and other kinds are not checked here; out_of_range_field checks the few that have
      // limits.
      default:
        break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> out_of_range(const std::string& where, int32_t value, int32_t low, int32_t high) {
  // Both bounds are inclusive: for 0..100, 100 passes and 101 gives "...: 101 is not within
  // 0..100".
  if (value >= low && value <= high) return std::nullopt;
  return fmt::format("{}: {} is not within {}..{}", where, value, low, high);
}

// Takes a decoded document: the caller's reference when every field fits,
// else null after an ERROR record.
base::ScopedRef<BenchmarkDocument> accept_decoded(base::ScopedRef<BenchmarkDocument> document) {
  if (std::optional<std::string> field = document->out_of_range_field()) {
    LOG(ERROR) << "BenchmarkDocument: " << *field;
    return nullptr;
  }
  return document;
}

// Reads the whole file at `path` into `text`. 0 when it was read; the errno
// value when it could not be opened or read (a directory gives EISDIR);
// EFBIG when it holds more than `limit` bytes, and a regular file is then
// refused unread.
int read_limited(const std::string& path, size_t limit, std::string* text) {
  // O_CLOEXEC keeps the descriptor out of child processes; UniqueFd closes it on every return
  // below.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  struct stat status;
  // A regular file's size is known in advance, so an oversized one is refused unread. For other
  // files, or when fstat fails, the read loop enforces the limit instead.
  if (::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<uint64_t>(status.st_size) > limit)
    return EFBIG;
  char buffer[65536];
  for (;;) {
    // A read interrupted by a signal is repeated rather than treated as an error.
    const ssize_t count = base::retry_on_eintr([&] { return ::read(fd.get(), buffer, sizeof(buffer)); });
    // A read of 0 bytes is the end of the file; everything has been read.
    if (count == 0) return 0;
    if (count < 0) return errno;
    // Compares against the room left instead of adding to the size, so nothing can overflow. The
    // text starts empty and never exceeds `limit`, so the subtraction never wraps.
    if (static_cast<size_t>(count) > limit - text->size()) return EFBIG;
    text->append(buffer, static_cast<size_t>(count));
  }
}

// The local time as "%Y-%m-%d %H:%M:%S"; empty when it cannot be had.
std::string local_time_text() {
  const time_t now = time(nullptr);
  struct tm local;
  // localtime_r fails for a time it cannot convert; the title then gets an empty time.
  if (!localtime_r(&now, &local)) return std::string();
  char text[64];
  // strftime returns 0 when the text does not fit, which also yields an empty string.
  const size_t length = strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

}  // namespace

// Stamps this build's version, build, branch and commit into the document, so each run records the
// program that made it.
BenchmarkDocument::BenchmarkDocument() : Document(kDocumentType, kDocumentVersion) {
  const BuildInfo& build = BuildInfo::instance();
  version_ = build.product_version();
  build_ = build.build;
  branch_ = build.branch;
  commit_ = build.commit;
}

// The document holds one reference to each section, dropped here.
BenchmarkDocument::~BenchmarkDocument() { release_nodes(sections_); }

base::ScopedRef<BenchmarkDocument> BenchmarkDocument::from_json(const std::string& text) {
  base::ScopedRef<BenchmarkDocument> document(new BenchmarkDocument());
  // JSON syntax and member type errors stop here. The range checks the decoder cannot make follow
  // in accept_decoded.
  if (!base::JSONEncoder::decode(text, document.get())) return nullptr;
  return accept_decoded(std::move(document));
}

base::ScopedRef<BenchmarkDocument> BenchmarkDocument::load(const std::string& path, int* read_error) {
  std::string text;
  const int error = read_limited(path, kMaxFileSize, &text);
  // A file over the limit reports 0, so load_document shows the format message rather than a
  // system reason. Any other read failure passes its errno value through.
  if (read_error != nullptr) *read_error = error == EFBIG ? 0 : error;
  if (error == EFBIG) {
    // Shifting by 20 turns bytes into MiB: 64 << 20 prints as 64.
    LOG(ERROR) << "Result document \"" << path << "\" is larger than " << (kMaxFileSize >> 20) << " MiB";
    return nullptr;
  }
  if (error != 0) {
    LOG(WARNING) << "Cannot read result document \"" << path << "\": " << base::errno_text(error);
    return nullptr;
  }
  return from_json(text);
}

base::ScopedRef<BenchmarkDocument> BenchmarkDocument::from_binary(const std::string& bytes) {
  base::ScopedRef<BenchmarkDocument> document(new BenchmarkDocument());
  if (!base::BinaryEncoder::decode(bytes, document.get())) return nullptr;
  return accept_decoded(std::move(document));
}

const std::vector<base::NodeElement>& BenchmarkDocument::elements() const {
  // Built once, on the first call, as a function-local static whose initialization C++ makes
  // thread-safe. The base document's elements come first, so this class's own elements follow
  // them.
  static const std::vector<base::NodeElement> table = [] {
    std::vector<base::NodeElement> elements = document_elements();
    std::vector<base::NodeElement> own = {
        make_node_element<kElementString>("system_uuid", &BenchmarkDocument::system_uuid_),
        make_node_element<kElementNodeArray>("metrics", &BenchmarkDocument::metrics_, /*optional=*/false,
                                             /*excluded_from_checksum=*/false,
                                             &new_node<gadget::SystemMetricNode>),
        make_node_element<kElementNode>("browser", &BenchmarkDocument::browser_, /*optional=*/true,
                                        /*excluded_from_checksum=*/false, &new_node<base::BrowserNode>),
        make_node_element<kElementNode>("platform", &BenchmarkDocument::platform_, /*optional=*/true,
                                        /*excluded_from_checksum=*/false, &new_node<base::PlatformNode>),
        make_node_element<kElementString>("date", &BenchmarkDocument::date_),
        make_node_element<kElementDouble>("clock", &BenchmarkDocument::clock_),
        make_node_element<kElementDouble>("runtime", &BenchmarkDocument::runtime_),
        make_node_element<kElementInt32>("score", &BenchmarkDocument::score_),
        make_node_element<kElementInt32>("f32_score", &BenchmarkDocument::f32_score_),
        make_node_element<kElementInt32>("f16_score", &BenchmarkDocument::f16_score_),
        make_node_element<kElementInt32>("i8_score", &BenchmarkDocument::i8_score_),
        make_node_element<kElementInt32>("framework_id", &BenchmarkDocument::framework_id_),
        make_node_element<kElementString>("framework_name", &BenchmarkDocument::framework_name_),
        make_node_element<kElementInt32>("backend_id", &BenchmarkDocument::backend_id_),
        make_node_element<kElementString>("backend_name", &BenchmarkDocument::backend_name_),
        make_node_element<kElementInt32>("device_id", &BenchmarkDocument::device_id_, /*optional=*/true),
        make_node_element<kElementString>("device_name", &BenchmarkDocument::device_name_, /*optional=*/true),
        make_node_element<kElementNodeArray>("sections", &BenchmarkDocument::sections_, /*optional=*/false,
                                             /*excluded_from_checksum=*/false, &new_node<SectionNode>),
    };
    // Appended in the order listed, which is the encoding and checksum order. Moving an entry
    // would change the JSON member order, the binary tags and the checksum of every stored
    // document.
    elements.insert(elements.end(), own.begin(), own.end());
    return elements;
  }();
  return table;
}

std::string BenchmarkDocument::name() const { return kTypeName; }

std::string BenchmarkDocument::checksum_salt() const { return std::string(); }

std::string BenchmarkDocument::upload_host() const { return results_service_host(); }

std::string BenchmarkDocument::upload_path() const { return kUploadPath; }

void BenchmarkDocument::seal_if_new() const {
  // Encoding is logically const; the checksum it completes is the one the
  // document would get from seal() anyway. Documents are always made with
  // new, never as const objects.
  if (genuine_ && checksum_.empty()) const_cast<BenchmarkDocument*>(this)->seal();
}

std::string BenchmarkDocument::binary() const {
  // Must come before encoding so that the encoded form carries the checksum.
  seal_if_new();
  return Document::binary();
}

std::string BenchmarkDocument::json() const {
  seal_if_new();
  return Document::json();
}

std::string BenchmarkDocument::type_name() const { return kTypeName; }

std::string BenchmarkDocument::description() const {
  return base::StringTable::instance().format("document_description_inference_benchmark", "", "", "", "");
}

std::string BenchmarkDocument::text_header() const {
  // The type name follows the time with no separator between them.
  return metric_value(gadget::kMetricModel) + " " + description() + " - " + local_time_text() + type_name();
}

void BenchmarkDocument::compute_scores() {
  if (sections_.empty()) {
    score_ = 0;
    return;
  }
  // The first section stands for the whole run: its four scores become the document's.
  const auto* first = static_cast<const SectionNode*>(sections_.front());
  score_ = first->score();
  f32_score_ = first->f32_score();
  f16_score_ = first->f16_score();
  i8_score_ = first->i8_score();
}

void BenchmarkDocument::compute_graph_widths() {
  begin_update();
  // Never 0, so the division below is always defined.
  const int64_t max_score = max_workload_score();
  for (base::Node* section : sections_) {
    for (base::Node* node : static_cast<SectionNode*>(section)->workloads()) {
      auto* workload = static_cast<WorkloadNode*>(node);
      // In 64 bits: a score above 21474836 would overflow score * 100.
      const int64_t width = int64_t{workload->score()} * 100 / max_score;
      // With a highest score of 2000, a score of 500 gives 500 * 100 / 2000 = 25. A negative score
      // is held at 0, and the highest score itself gets 100.
      workload->set_graph_width(static_cast<int32_t>(std::clamp<int64_t>(width, 0, 100)));
    }
  }
  end_update();
}

int32_t BenchmarkDocument::max_workload_score() const {
  int32_t max_score = 0;
  for (const base::Node* section : sections_)
    for (const base::Node* node : static_cast<const SectionNode*>(section)->workloads())
      max_score = std::max(max_score, static_cast<const WorkloadNode*>(node)->score());
  // 1 instead of 0 keeps compute_graph_widths from dividing by zero; when every score is 0, every
  // width then comes out 0.
  return max_score > 0 ? max_score : 1;
}

std::string BenchmarkDocument::metric_value(int32_t id) const {
  // A missing metric and a node that is not a SystemMetricNode both give null here, and so the
  // empty default.
  const auto* metric = dynamic_cast<const gadget::SystemMetricNode*>(find_metric(id));
  return metric ? metric->value() : std::string();
}

int64_t BenchmarkDocument::metric_ivalue(int32_t id) const {
  const auto* metric = dynamic_cast<const gadget::SystemMetricNode*>(find_metric(id));
  return metric ? metric->ivalue() : 0;
}

std::optional<std::string> BenchmarkDocument::out_of_range_field() const {
  // Texts are checked first, so a document with both a bad string and a bad width is reported for
  // the string.
  if (auto unfit = unfit_text(*this, std::string())) return unfit;
  for (size_t i = 0; i < metrics_.size(); ++i) {
    const auto* metric = static_cast<const gadget::SystemMetricNode*>(metrics_[i]);
    // Metric values get a printable check on top of the UTF-8 check, reported by index as
    // "metrics[3].value: not printable text".
    if (!base::is_printable(metric->value())) return fmt::format("metrics[{}].value: not printable text", i);
  }
  // The desktop program opens this address in a browser.
  if (const base::BrowserNode* node = browser()) {
    const std::string url = node->url();
    // An empty address passes; any other must begin with one of the two schemes exactly as
    // written.
    if (!url.empty() && !base::starts_with(url, "https://") && !base::starts_with(url, "http://"))
      return "browser.url: not an http or https address";
  }
  // Only graph width and the fallback flag get limits here. The first field out of range, in
  // section then workload order, is the one reported.
  for (size_t s = 0; s < sections_.size(); ++s) {
    const base::NodeArray& workloads = static_cast<const SectionNode*>(sections_[s])->workloads();
    for (size_t w = 0; w < workloads.size(); ++w) {
      const auto* workload = static_cast<const WorkloadNode*>(workloads[w]);
      const std::string where = fmt::format("sections[{}].workloads[{}]", s, w);
      if (auto bad = out_of_range(where + ".graph_width", workload->graph_width(), 0, 100)) return bad;
      if (auto bad = out_of_range(where + ".fallback", workload->fallback(), 0, 1)) return bad;
    }
  }
  // Nothing out of range: accept_decoded returns the document unchanged.
  return std::nullopt;
}

}  // namespace tarvo

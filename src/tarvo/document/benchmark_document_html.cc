// The report's template context, the system-information groups it shares
// with the text report, and the HTML report itself.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/asset.h"
#include "base/asset_manager.h"
#include "base/file_path.h"
#include "base/gadget/metric_format.h"
#include "base/gadget/system_metric_catalogue.h"
#include "base/mustache/mustache.h"
#include "base/mustache/object.h"
#include "base/platform_directory.h"
#include "base/string_table.h"
#include "base/string_util.h"
#include "tarvo/document/benchmark_document.h"

namespace tarvo {
namespace {

using base::text_key;
using StringValue = mustache::Value<std::string>;

// Pairs a label key with a metric id; the builder formats the label through the string table and
// reads the metric's text and integer from the document.
struct MetricRow {
  const char* label;  // localized-text key
  int32_t metric;
};

// Rows that show one metric's text when it is there and a screen shows it
// (gadget::shown_metric_text).
constexpr MetricRow kSystemRows[] = {
    {text_key("sysinfo_os"), gadget::kMetricOs},
    // The release shares the label: the operating system can show twice.
    {text_key("sysinfo_os"), gadget::kMetricOsReleaseId},
    {text_key("sysinfo_model"), gadget::kMetricModel},
    {text_key("sysinfo_modelid"), gadget::kMetricModelId},
    {text_key("sysinfo_motherboard"), gadget::kMetricMotherboard},
    {text_key("sysinfo_governor"), gadget::kMetricGovernor},
    {text_key("sysinfo_northbridge"), gadget::kMetricNorthbridge},
    {text_key("sysinfo_southbridge"), gadget::kMetricSouthbridge},
    {text_key("sysinfo_bios"), gadget::kMetricBios},
};

// Ids for the second to fourth clusters come from cluster_metric_id with offsets 1 to 3 from the
// first. These rows are used only when the document reports two or more clusters.
constexpr MetricRow kClusterRows[] = {
    {text_key("sysinfo_cluster1"), gadget::kMetricCluster1Description},
    {text_key("sysinfo_cluster2"), gadget::cluster_metric_id(gadget::kMetricCluster1Description, 1)},
    {text_key("sysinfo_cluster3"), gadget::cluster_metric_id(gadget::kMetricCluster1Description, 2)},
    {text_key("sysinfo_cluster4"), gadget::cluster_metric_id(gadget::kMetricCluster1Description, 3)},
};

// Shown instead of the cluster rows when the cluster count is below 2.
constexpr MetricRow kFrequencyRows[] = {
    {text_key("sysinfo_base_frequency"), gadget::kMetricProcessorFrequency},
    {text_key("sysinfo_maximum_frequency"), gadget::kMetricCpuMaximumFrequency},
};

// Shown after either the cluster rows or the frequency rows.
constexpr MetricRow kProcessorTailRows[] = {
    {text_key("sysinfo_processorpackage"), gadget::kMetricProcessorPackage},
    {text_key("sysinfo_processorcodename"), gadget::kMetricProcessorCodename},
};

// The memory timings are not a single metric, so they are composed in sysinfo() and appended after
// these rows.
constexpr MetricRow kMemoryRows[] = {
    {text_key("sysinfo_memory_size"), gadget::kMetricMemorySize},
    {text_key("sysinfo_memory_type"), gadget::kMetricMemoryType},
    {text_key("sysinfo_memory_clock_frequency"), gadget::kMetricMemoryClockFrequency},
    {text_key("sysinfo_memory_number_of_channels"), gadget::kMetricMemoryChannels},
};

// The OpenCL group is opened only when gadget::kMetricOpenCLFirst is stored; rows whose metric is
// missing or blank still drop out one by one.
constexpr MetricRow kOpenCLRows[] = {
    {text_key("sysinfo_opencl_platform_vendor_short"), 2000},
    {text_key("sysinfo_opencl_platform_name_short"), 2001},
    {text_key("sysinfo_opencl_device_vendor_short"), 2004},
    {text_key("sysinfo_opencl_device_name_short"), 2005},
    {text_key("sysinfo_opencl_device_driver_version_short"), 2041},
    {text_key("sysinfo_opencl_device_board_name_short"), 2039},
    {text_key("sysinfo_opencl_device_global_max_clock_frequency_short"), 2019},
    {text_key("sysinfo_opencl_device_global_max_compute_units_short"), 2020},
    {text_key("sysinfo_opencl_device_global_mem_size_short"), 2011},
};

// These ids feed the CUDA rows that sysinfo() builds from two metrics; the device name also
// decides whether the CUDA group exists.
constexpr int32_t kCudaDeviceName = 3000;
constexpr int32_t kCudaDeviceMemory = 3001;
constexpr int32_t kCudaMemoryUnit = 3036;
constexpr int32_t kCudaComputeMajor = 3074;
constexpr int32_t kCudaComputeMinor = 3075;
// Rows before the compute-capability row; kCudaMiddleRows sits between that row and the memory
// row.
constexpr MetricRow kCudaHeadRows[] = {
    {text_key("sysinfo_cuda_device_name_short"), kCudaDeviceName},
    {text_key("sysinfo_cuda_device_driver_version_short"), 3085},
};
constexpr MetricRow kCudaMiddleRows[] = {
    {text_key("sysinfo_cuda_device_frequency_short"), 3014},
    {text_key("sysinfo_cuda_multiprocessor_count_short"), 3016},
    {text_key("sysinfo_cuda_threads_per_multiprocessor_short"), 3039},
};

// The first id of each range decides whether the Metal or Vulkan group is shown, and it is also
// that group's only row.
constexpr int32_t kMetalDeviceName = gadget::kMetricMetalFirst;
constexpr int32_t kVulkanDeviceName = gadget::kMetricVulkanFirst;

// Formats the key with no arguments.
std::string localized(const char* key) { return base::StringTable::instance().format(key); }

// Builds the groups in order; rows go to the group opened last. A row shows
// its value as a screen shows it: without the blanks around it, and not at
// all when the value is blank or a clock of 0 (gadget::shown_metric_text).
class SysinfoBuilder {
 public:
  // Keeps a reference, so the document must outlive the builder; sysinfo() uses it only within its
  // own call.
  explicit SysinfoBuilder(const BenchmarkDocument& document) : document_(document) {}

  // Opens an empty group whose title is localized now; every following row goes to it.
  void group(const char* title) { groups_.push_back({localized(title), {}}); }
  // For texts that are not metrics; shown_text trims them, so a value of only blanks adds no row.
  void row(const char* label, std::string_view value) { add(label, gadget::shown_text(value)); }
  // Both the text and the integer value are passed, so shown_metric_text can drop a clock whose
  // value is 0 even when its text is "0.00 Hz".
  void metric_rows(const MetricRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const int32_t id = rows[i].metric;
      add(rows[i].label,
          gadget::shown_metric_text(id, document_.metric_value(id), document_.metric_ivalue(id)));
    }
  }
  // Deduces N from an array or a braced list, so a single row can be passed as {{label, id}}
  // without a count.
  template <size_t N>
  void metric_rows(const MetricRow (&rows)[N]) {
    metric_rows(rows, N);
  }

  // Moves the groups out, leaving the builder empty; call it once, after the last row.
  std::vector<BenchmarkDocument::SysinfoGroup> take() { return std::move(groups_); }

 private:
  // A group must already be open, because back() on an empty vector is undefined; an empty value
  // is dropped, so that label gets no row.
  void add(const char* label, std::string value) {
    if (!value.empty()) groups_.back().values.push_back({localized(label), std::move(value)});
  }

  const BenchmarkDocument& document_;
  std::vector<BenchmarkDocument::SysinfoGroup> groups_;
};

// Gives an array of maps, each with "name" and a "values" array of name/value maps, ready for the
// template's sections. Each child is put into its parent right after it is made. The outer list
// stays in a unique_ptr until it is released to the caller.
mustache::Object* sysinfo_object(const std::vector<BenchmarkDocument::SysinfoGroup>& groups) {
  auto list = std::make_unique<mustache::Array>();
  for (const BenchmarkDocument::SysinfoGroup& group : groups) {
    auto* map = new mustache::HashMap();
    list->push_back(map);
    map->set("name", new StringValue(group.name));
    auto* rows = new mustache::Array();
    map->set("values", rows);
    for (const BenchmarkDocument::SysinfoRow& row : group.values) {
      auto* row_map = new mustache::HashMap();
      rows->push_back(row_map);
      row_map->set("name", new StringValue(row.name));
      row_map->set("value", new StringValue(row.value));
    }
  }
  return list.release();
}

// Replaces every string below `object` by its markup text.
void escape_strings(mustache::Object* object) {
  // Maps and arrays are walked recursively, strings are replaced by base::markup_text of
  // themselves, and values of other kinds, such as numbers, are left as they are. For example
  // "<b>ONNX</b>" becomes "&lt;b&gt;ONNX&lt;/b&gt;".
  if (object->kind == mustache::Object::kHashMap) {
    auto* map = static_cast<mustache::HashMap*>(object);
    // Replacements are collected first and set after the walk, so the map is not changed while its
    // values are being iterated.
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& [key, value] : map->values()) {
      if (const auto* text = dynamic_cast<const StringValue*>(value))
        texts.emplace_back(key, base::markup_text(text->value()));
      else
        escape_strings(value);
    }
    // Each key is set again with the escaped string.
    for (auto& [key, text] : texts) map->set(key, new StringValue(std::move(text)));
  } else if (object->kind == mustache::Object::kArray) {
    auto* array = static_cast<mustache::Array*>(object);
    for (size_t i = 0; i < array->size(); ++i) {
      mustache::Object* item = array->get(i);
      // Array strings are replaced in place, and the old value is deleted only after set() has put
      // the new one into its slot.
      if (const auto* text = dynamic_cast<const StringValue*>(item)) {
        array->set(i, new StringValue(base::markup_text(text->value())));
        delete item;
      } else {
        escape_strings(item);
      }
    }
  }
}

}  // namespace

// Always opens four groups (inference, system, processor, memory), even when they end up with no
// rows. The OpenCL, CUDA, Metal and Vulkan groups are added only when their key metric is stored.
// Texts here are raw; template_context() escapes them.
std::vector<BenchmarkDocument::SysinfoGroup> BenchmarkDocument::sysinfo() const {
  SysinfoBuilder groups(*this);

  groups.group(text_key("inference_title"));
  groups.row(text_key("sysinfo_inference_framework"), framework_name_);
  groups.row(text_key("sysinfo_inference_backend"), backend_name_);
  groups.row(text_key("sysinfo_inference_device"), device_name_);
  groups.metric_rows({{text_key("sysinfo_inference_driver_version"), gadget::kMetricInferenceDriverVersion}});

  groups.group(text_key("sysinfo_title"));
  groups.metric_rows(kSystemRows);

  groups.group(text_key("cpuinfo_title"));
  groups.metric_rows({{text_key("sysinfo_name"), gadget::kMetricProcessorName}});
  // processor_summary_text gives text even for 0, 0 and 0, so the topology row is present in every
  // document.
  groups.row(text_key("sysinfo_topology"),
             gadget::processor_summary_text(metric_ivalue(gadget::kMetricProcessors),
                                            metric_ivalue(gadget::kMetricCores),
                                            metric_ivalue(gadget::kMetricThreads)));
  groups.metric_rows({{text_key("sysinfo_identifier"), gadget::kMetricProcessorIdentifier}});
  // A processor of several clusters describes each; any other its clocks.
  if (metric_ivalue(gadget::kMetricClusterCount) >= 2)
    groups.metric_rows(kClusterRows);
  else
    groups.metric_rows(kFrequencyRows);
  groups.metric_rows(kProcessorTailRows);

  groups.group(text_key("memory_title"));
  groups.metric_rows(kMemoryRows);
  // Converts each stored integer to uint64_t for memory_timings_text.
  auto timing = [this](int32_t id) { return static_cast<uint64_t>(metric_ivalue(id)); };
  std::string timings = gadget::memory_timings_text(
      timing(gadget::kMetricMemoryCasLatency), timing(gadget::kMetricMemoryRasToCasDelay),
      timing(gadget::kMetricMemoryRasPrecharge), timing(gadget::kMetricMemoryCycleTime),
      timing(gadget::kMetricMemoryBankCycleTime), timing(gadget::kMetricMemoryCommandRate));
  // The text is empty when every timing is 0, so no row is added; a CAS latency of 16 alone gives
  // "CL 16".
  if (!timings.empty()) groups.row(text_key("sysinfo_memory_latency"), std::move(timings));

  if (find_metric(gadget::kMetricOpenCLFirst)) {
    groups.group(text_key("opencl_title"));
    groups.metric_rows(kOpenCLRows);
  }
  if (find_metric(kCudaDeviceName)) {
    groups.group(text_key("cuda_title"));
    groups.metric_rows(kCudaHeadRows);
    // Joined even when parts are missing: with neither part stored the row reads "." and is still
    // shown, because it is not blank.
    groups.row(text_key("sysinfo_cuda_compute_capability_short"),
               metric_value(kCudaComputeMajor) + "." + metric_value(kCudaComputeMinor));
    groups.metric_rows(kCudaMiddleRows);
    // With neither part stored the joined text is a single blank, which shown_text trims to
    // nothing, so no memory row appears.
    groups.row(text_key("sysinfo_cuda_device_memory_short"),
               metric_value(kCudaDeviceMemory) + " " + metric_value(kCudaMemoryUnit));
  }
  if (find_metric(kMetalDeviceName)) {
    groups.group(text_key("metal_title"));
    groups.metric_rows({{text_key("sysinfo_metal_device_name_short"), kMetalDeviceName}});
  }
  if (find_metric(kVulkanDeviceName)) {
    groups.group(text_key("vulkan_title"));
    groups.metric_rows({{text_key("sysinfo_vulkan_device_name_short"), kVulkanDeviceName}});
  }
  return groups.take();
}

// Builds on the Node context and adds the platform texts, model, operating system, base path and
// system information. It escapes everything last, so a string set after escape_strings would reach
// the page raw. For example, version "Orvalis AI 1.8.0" and platform "Linux x86 (64-bit)" give
// "Orvalis AI 1.8.0 for Linux x86 (64-bit)".
std::unique_ptr<mustache::HashMap> BenchmarkDocument::template_context() const {
  std::unique_ptr<mustache::HashMap> context = Node::template_context();
  const std::string platform = metric_value(gadget::kMetricPlatform);
  context->set("platform",
               new StringValue(base::StringTable::instance().format("document_version", version_, platform)));
  // The bare platform text; it is empty when the metric is not stored.
  context->set("platform_mobile", new StringValue(platform));
  // The machine's name under the report's title, as the rows show it.
  context->set("model", new StringValue(gadget::shown_text(metric_value(gadget::kMetricModel))));
  context->set("os", new StringValue(metric_value(gadget::kMetricOs)));
  // The program directory joined with "html/".
  context->set("base_path", new StringValue(base::FilePath::join(
                                base::platform_directory(base::kProgramDirectory), "html/")));
  // Converted before escaping, so group titles, labels and values are escaped along with every
  // other string.
  context->set("sysinfo", sysinfo_object(sysinfo()));
  escape_strings(context.get());
  return context;
}

// Widths are computed before the context is built, because the workloads' graph widths feed the
// bars, which are set relative to the top score.
std::string BenchmarkDocument::html() const {
  // The bars are part of the document (and of its checksum); documents are
  // always made with new, never as const objects.
  const_cast<BenchmarkDocument*>(this)->compute_graph_widths();
  const std::unique_ptr<mustache::HashMap> context = template_context();
  // get() throws std::runtime_error naming the asset when the template archive is not loaded, so
  // nothing is rendered.
  const std::string text = base::AssetManager::instance().get(kReportTemplate)->to_string();
  return mustache::render(text, context.get());
}

}  // namespace tarvo

#include "tarvo/console/flags.h"

#include <getopt.h>
#include <string.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>

#include "base/logging.h"
#include "base/string_table.h"
#include "base/string_util.h"
#include "tarvo/console/console_writer.h"
#include "tarvo/inference/framework_id.h"
#include "tarvo/inference/inference_device.h"

namespace tarvo {

const char* program_name = "";

Flags::~Flags() { explicit_bzero(password.data(), password.size()); }

namespace {

// getopt_long values of the long options; 257 and up never collide with a
// short option's character.
enum OptionValue : int {
  kOptionBackend = 257,
  kOptionChannel = 258,
  kOptionTest = 259,
  kOptionArgv0 = 260,
  kOptionAi = 261,
  kOptionBaseline = 262,
  kOptionInference = 263,
  kOptionLoad = 264,
  kOptionSave = 265,
  kOptionExportCsv = 266,
  kOptionExportHtml = 267,
  kOptionExportJson = 268,
  kOptionExportXml = 269,
  kOptionExportText = 270,
  kOptionAiFramework = 271,
  kOptionAiBackend = 272,
  kOptionAiDevice = 273,
  kOptionAiList = 274,
  kOptionAiListJson = 275,
  kOptionInferenceFramework = 276,
  kOptionInferenceBackend = 277,
  kOptionInferenceDevice = 278,
  kOptionInferenceList = 279,
  kOptionInferenceListJson = 280,
  kOptionSection = 281,
  kOptionWorkload = 282,
  kOptionWorkloadList = 283,
  kOptionIterations = 284,
  kOptionWorkloadGap = 285,
  kOptionWorkloadMinimumRuntime = 286,
  kOptionWorkloadOrder = 287,
  kOptionModel = 288,
  kOptionUpload = 289,
  kOptionNoUpload = 290,
  kOptionBrowser = 291,
  kOptionUsername = 292,
  kOptionPassword = 293,
  kOptionUseHttp = 294,
  kOptionUseHttps = 295,
  kOptionHelp = 296,
  kOptionVersion = 297,
  kOptionMinistat = 298,
  kOptionVerbose = 299,
  kOptionSaveValidation = 300,
  kOptionSaveVisualization = 301,
};

constexpr char kShortOptions[] = "h?nqo:s:";

const struct option kOptions[] = {
    {"backend", no_argument, nullptr, kOptionBackend},
    {"channel", required_argument, nullptr, kOptionChannel},
    {"test", no_argument, nullptr, kOptionTest},
    {"argv0", required_argument, nullptr, kOptionArgv0},
    {"ai", no_argument, nullptr, kOptionAi},
    {"ai-benchmark", no_argument, nullptr, kOptionAi},
    {"ai-framework", required_argument, nullptr, kOptionAiFramework},
    {"ai-backend", required_argument, nullptr, kOptionAiBackend},
    {"ai-device", required_argument, nullptr, kOptionAiDevice},
    {"ai-list", no_argument, nullptr, kOptionAiList},
    {"ai-list-json", no_argument, nullptr, kOptionAiListJson},
    {"inference", no_argument, nullptr, kOptionInference},
    {"inference-benchmark", no_argument, nullptr, kOptionInference},
    {"inference-framework", required_argument, nullptr, kOptionInferenceFramework},
    {"inference-backend", required_argument, nullptr, kOptionInferenceBackend},
    {"inference-device", required_argument, nullptr, kOptionInferenceDevice},
    {"inference-list", no_argument, nullptr, kOptionInferenceList},
    {"inference-list-json", no_argument, nullptr, kOptionInferenceListJson},
    {"baseline", no_argument, nullptr, kOptionBaseline},
    {"section", required_argument, nullptr, kOptionSection},
    {"workload", required_argument, nullptr, kOptionWorkload},
    {"workload-list", no_argument, nullptr, kOptionWorkloadList},
    {"iterations", required_argument, nullptr, kOptionIterations},
    {"workload-gap", required_argument, nullptr, kOptionWorkloadGap},
    {"workload-minimum-runtime", required_argument, nullptr, kOptionWorkloadMinimumRuntime},
    {"workload-order", required_argument, nullptr, kOptionWorkloadOrder},
    {"model", required_argument, nullptr, kOptionModel},
    {"load", required_argument, nullptr, kOptionLoad},
    {"save", required_argument, nullptr, kOptionSave},
    {"export-csv", required_argument, nullptr, kOptionExportCsv},
    {"export-json", required_argument, nullptr, kOptionExportJson},
    {"export-html", required_argument, nullptr, kOptionExportHtml},
    {"export-xml", required_argument, nullptr, kOptionExportXml},
    {"export-text", required_argument, nullptr, kOptionExportText},
    {"upload", no_argument, nullptr, kOptionUpload},
    {"no-upload", no_argument, nullptr, kOptionNoUpload},
    {"browser", required_argument, nullptr, kOptionBrowser},
    {"username", required_argument, nullptr, kOptionUsername},
    {"password", required_argument, nullptr, kOptionPassword},
    {"use-http", no_argument, nullptr, kOptionUseHttp},
    {"use-https", no_argument, nullptr, kOptionUseHttps},
    {"help", no_argument, nullptr, kOptionHelp},
    {"version", no_argument, nullptr, kOptionVersion},
    {"ministat", no_argument, nullptr, kOptionMinistat},
    {"verbose", no_argument, nullptr, kOptionVerbose},
    {"save-validation", no_argument, nullptr, kOptionSaveValidation},
    {"save-visualization", no_argument, nullptr, kOptionSaveVisualization},
    {nullptr, 0, nullptr, 0},
};

// Deprecated aliases and the options that replaced them.
struct Alias {
  int value;
  int current;
};
constexpr Alias kAliases[] = {
    {kOptionInference, kOptionAi},
    {kOptionInferenceFramework, kOptionAiFramework},
    {kOptionInferenceBackend, kOptionAiBackend},
    {kOptionInferenceDevice, kOptionAiDevice},
    {kOptionInferenceList, kOptionAiList},
    {kOptionInferenceListJson, kOptionAiListJson},
};

struct Word {
  const char* word;
  int32_t id;
};
constexpr Word kFrameworkWords[] = {
    {"onnx", kFrameworkONNX},
    {"coreml", kFrameworkCoreML},
    {"core ml", kFrameworkCoreML},
    {"openvino", kFrameworkOpenVINO},
    {"tensorflow", kFrameworkTensorFlowLite},
};
constexpr Word kBackendWords[] = {
    {"cpu", 1}, {"gpu", 2}, {"npu", 3}, {"nnapi", 3}, {"enn", 4}, {"qnndelegate", 5},
};
// The backend word after --ai knows no number and no "qnndelegate".
constexpr Word kAiBackendWords[] = {
    {"cpu", 1}, {"gpu", 2}, {"npu", 3}, {"nnapi", 3}, {"enn", 4},
};
constexpr Word kOrderWords[] = {
    {"forward", kWorkloadOrderForward},
    {"reverse", kWorkloadOrderReverse},
    {"random", kWorkloadOrderRandom},
};

// The id of `text` in `words`, compared in lower case.
std::optional<int32_t> find_word(std::span<const Word> words, const std::string& text) {
  const std::string lower = base::to_lower(text);
  for (const Word& word : words)
    if (lower == word.word) return word.id;
  return std::nullopt;
}

// std::stoi in base 10: leading white space and a sign, digits up to the
// first other character.
int32_t to_int32(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  if (end == begin) throw std::invalid_argument("invalid stoi argument");
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    throw std::out_of_range("stoi argument out of range");
  return static_cast<int32_t>(value);
}

// A word of `words`, else the number.
int32_t word_or_number(std::span<const Word> words, const std::string& text) {
  const std::optional<int32_t> id = find_word(words, text);
  return id ? *id : to_int32(text);
}

// An iteration count read like atol (no digits read as 0), or nothing when
// it is negative or does not fit 32 bits: such a count would wrap.
std::optional<uint32_t> to_count(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text) return 0;
  if (errno == ERANGE || value < 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// "--" and the first long name in the option table with `value`.
std::string option_name(int value) {
  for (const struct option* entry = kOptions; entry->name != nullptr; ++entry)
    if (entry->val == value) return std::string("--") + entry->name;
  return {};
}

void warn_deprecated(int value) {
  ConsoleWriter(std::cerr) << base::StringTable::instance().format("console_error_switch_deprecated",
                                                                   option_name(value))
                           << "\n";
}

}  // namespace

int parse_flags(Flags* flags, int argc, char** argv) {
  // A full reset: scanning starts again at argv[1] and POSIXLY_CORRECT is
  // read anew. Errors come back as '?' without a diagnostic of getopt's own.
  optind = 0;
  opterr = 0;
  std::vector<IdRange> section_ranges;
  std::vector<IdRange> workload_ranges;
  for (;;) {
    int value = getopt_long(argc, argv, kShortOptions, kOptions, nullptr);
    if (value == -1) break;
    for (const Alias& alias : kAliases) {
      if (alias.value != value) continue;
      warn_deprecated(value);
      value = alias.current;
      break;
    }
    switch (value) {
      case '?':
        flags->help = true;
        return 1;
      case 'h':
      case kOptionHelp:
        flags->help = true;
        break;
      case 'n':
      case 'q':
      case kOptionTest:
      case kOptionVersion:
        break;
      case kOptionBackend:
        flags->backend = true;
        break;
      case kOptionChannel:
        flags->channel = optarg;
        break;
      case kOptionArgv0:
        flags->argv0 = optarg;
        program_name = flags->argv0.c_str();
        break;
      case kOptionAi:
        flags->benchmark_kind = 1;
        // An optional backend word follows as an argument of its own.
        if (optind < argc && argv[optind] != nullptr && argv[optind][0] != '-') {
          const std::optional<int32_t> backend = find_word(kAiBackendWords, argv[optind]);
          if (!backend) return 1;
          flags->backend_id = *backend;
          ++optind;
        }
        break;
      case kOptionBaseline:
        flags->benchmark_kind = 0;
        flags->upload_mode = kUploadNo;
        break;
      case kOptionAiFramework:
        flags->framework_id = word_or_number(kFrameworkWords, optarg);
        break;
      case kOptionAiBackend:
        flags->backend_id = word_or_number(kBackendWords, optarg);
        break;
      case kOptionAiDevice:
        flags->device_index = to_int32(optarg);
        break;
      case kOptionAiList:
        flags->ai_list = true;
        break;
      case kOptionAiListJson:
        flags->ai_list_json = true;
        flags->no_banner = true;
        break;
      case kOptionSection:
        section_ranges = parse_id_ranges(optarg);
        if (section_ranges.empty()) return 2;
        break;
      case kOptionWorkload:
        workload_ranges = parse_id_ranges(optarg);
        if (workload_ranges.empty()) return 3;
        break;
      case kOptionWorkloadList:
        flags->workload_list = true;
        break;
      case kOptionIterations: {
        const std::optional<uint32_t> count = to_count(optarg);
        if (!count) return 4;
        flags->iterations = *count;
        break;
      }
      case kOptionWorkloadGap:
        flags->workload_gap = to_int32(optarg);
        if (flags->workload_gap < 0) return 4;
        break;
      case kOptionWorkloadMinimumRuntime:
        flags->workload_minimum_runtime = to_int32(optarg);
        LOG(INFO) << "workload_minimum_runtime " << flags->workload_minimum_runtime;
        if (flags->workload_minimum_runtime < 0) return 4;
        break;
      case kOptionWorkloadOrder:
        if (const std::optional<int32_t> order = find_word(kOrderWords, optarg))
          flags->workload_order = *order;
        else
          flags->help = true;
        break;
      case kOptionModel:
        flags->model_path = optarg;
        break;
      case 'o':
      case kOptionLoad:
        flags->load = true;
        flags->load_path = optarg;
        break;
      case 's':
      case kOptionSave:
        flags->save = true;
        flags->save_path = optarg;
        break;
      case kOptionExportCsv:
        flags->export_csv = true;
        flags->export_csv_path = optarg;
        break;
      case kOptionExportJson:
        flags->export_json = true;
        flags->export_json_path = optarg;
        break;
      case kOptionExportHtml:
        flags->export_html = true;
        flags->export_html_path = optarg;
        break;
      case kOptionExportXml:
        flags->export_xml = true;
        flags->export_xml_path = optarg;
        break;
      case kOptionExportText:
        flags->export_text = true;
        flags->export_text_path = optarg;
        break;
      case kOptionUpload:
        flags->upload_mode = kUploadYes;
        break;
      case kOptionNoUpload:
        flags->upload_mode = kUploadNo;
        break;
      case kOptionBrowser:
        flags->browser = optarg;
        break;
      case kOptionUsername:
        flags->username = optarg;
        break;
      case kOptionPassword:
        // Keep a copy, then blank the argument itself so that the password
        // does not stay readable in the process list for the whole run.
        flags->password = optarg;
        explicit_bzero(optarg, strlen(optarg));
        break;
      case kOptionUseHttp:
        flags->use_https = false;
        break;
      case kOptionUseHttps:
        flags->use_https = true;
        break;
      case kOptionMinistat:
        flags->ministat = true;
        flags->iterations = 20;
        flags->upload_mode = kUploadNo;
        flags->no_banner = true;
        break;
      case kOptionVerbose:
        flags->verbose = true;
        break;
      case kOptionSaveValidation:
        flags->save_validation = true;
        break;
      case kOptionSaveVisualization:
        flags->save_visualization = true;
        break;
      default:
        break;
    }
  }

  insert_id_ranges(section_ranges, &flags->selected_sections);
  if (flags->selected_sections.size() > 1) return 2;
  insert_id_ranges(workload_ranges, &flags->selected_workloads);
  if (!flags->selected_workloads.empty() && flags->selected_sections.empty())
    flags->selected_sections.insert(1);
  // -1 ids stand for the defaults there.
  if (flags->device_index != -1 &&
      !is_valid_device(flags->framework_id, flags->backend_id, flags->device_index))
    return 7;
  return 0;
}

std::vector<IdRange> parse_id_ranges(const std::string& text) {
  std::vector<IdRange> ranges;
  int64_t count = 0;
  for (const std::string& item : base::split(base::trim(text), ',')) {
    IdRange range;
    if (!item.empty() && base::contains(item, '-')) {
      const std::vector<std::string> parts = base::split(item, '-');
      if (parts.size() != 2) return {};
      range = {to_int32(parts[0]), to_int32(parts[1])};
      if (range.last < range.first) return {};
    } else {
      const int32_t id = to_int32(item);
      range = {id, id};
    }
    count += int64_t{range.last} - range.first + 1;
    if (count > kMaxListIds) return {};
    ranges.push_back(range);
  }
  return ranges;
}

void insert_id_ranges(const std::vector<IdRange>& ranges, std::set<int32_t>* ids) {
  for (const IdRange& range : ranges) {
    // 64-bit steps, so a range ending at INT32_MAX ends.
    for (int64_t id = range.first; id <= range.last; ++id) ids->insert(static_cast<int32_t>(id));
  }
}

namespace {

// One text of the usage, its key and the line breaks behind it.
struct UsageText {
  const char* key;
  const char* after;
  bool takes_program_name = false;
};
struct UsageBlock {
  const char* before;
  std::span<const UsageText> texts;
};

constexpr UsageText kUsageIntroduction[] = {
    {base::text_key("console_usage_title"), "\n\n"},
    {base::text_key("console_usage_cmdline"), "\n\n", true},
    {base::text_key("console_usage_options"), "\n\n"},
    {base::text_key("console_usage_options_help"), "\n\n"},
};
constexpr UsageText kUsageInference[] = {
    {base::text_key("console_usage_options_inference"), "\n\n"},
    {base::text_key("console_usage_options_inference_benchmark"), "\n"},
    {base::text_key("console_usage_options_inference_framework"), "\n"},
    {base::text_key("console_usage_options_inference_backend"), "\n"},
    {base::text_key("console_usage_options_inference_device"), "\n"},
    {base::text_key("console_usage_options_inference_list"), "\n\n"},
};
constexpr UsageText kUsageAdvanced[] = {
    {base::text_key("console_usage_options_advanced"), "\n\n"},
    {base::text_key("console_usage_options_workload"), "\n"},
    {base::text_key("console_usage_options_workload_ids"), "\n"},
    {base::text_key("console_usage_options_workload_list"), "\n"},
    {base::text_key("console_usage_options_workload_order"), "\n"},
    {base::text_key("console_usage_options_iterations"), "\n"},
    {base::text_key("console_usage_options_workload_gap"), "\n\n"},
};
constexpr UsageText kUsageResult[] = {
    {base::text_key("console_usage_options_result"), "\n\n"},
    {base::text_key("console_usage_options_load"), "\n"},
    {base::text_key("console_usage_options_save"), "\n"},
    {base::text_key("console_usage_options_html"), "\n"},
    {base::text_key("console_usage_options_json"), "\n"},
    {base::text_key("console_usage_options_xml"), "\n"},
    {base::text_key("console_usage_options_upload"), "\n"},
    {base::text_key("console_usage_options_noupload"), "\n\n"},
};
constexpr UsageText kUsageClosing[] = {
    {base::text_key("console_usage_p0"), "\n\n"},
};

constexpr UsageBlock kUsageBlocks[] = {
    {"", kUsageIntroduction}, {"", kUsageInference}, {"\n", kUsageAdvanced},
    {"", kUsageResult},       {"", kUsageClosing},
};

}  // namespace

void write_usage(std::ostream& out) {
  base::StringTable& texts = base::StringTable::instance();
  for (const UsageBlock& block : kUsageBlocks) {
    ConsoleWriter writer(out);  // each block is wrapped on its own
    writer << block.before;
    for (const UsageText& text : block.texts) {
      const std::string name = text.takes_program_name && program_name != nullptr ? program_name : "";
      writer << texts.format(text.key, name) << text.after;
    }
  }
}

void print_usage(int exit_code) {
  write_usage(std::cout);
  std::exit(exit_code);
}

}  // namespace tarvo

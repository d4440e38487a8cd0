#include "tarvo/console/flags.h"

#include <getopt.h>
#include <string.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>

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

// ':' first: a missing value comes back as ':', apart from the other
// errors. '?' is not among them, so -? comes back as an unknown option
// whose optopt is '?' (it asks for the usage, with exit code -1).
constexpr char kShortOptions[] = ":hnqo:s:";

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

// The words of a table, as a user reads them: "cpu, gpu, npu".
std::string word_list(std::span<const Word> words) {
  std::string list;
  for (const Word& word : words) list += (list.empty() ? "" : ", ") + std::string(word.word);
  return list;
}

// Options whose value is a path that also sets a flag: load, save and the
// exports.
struct PathOption {
  int value;
  bool Flags::*flag;
  std::string Flags::*path;
};
constexpr PathOption kPathOptions[] = {
    {'o', &Flags::load, &Flags::load_path},
    {kOptionLoad, &Flags::load, &Flags::load_path},
    {'s', &Flags::save, &Flags::save_path},
    {kOptionSave, &Flags::save, &Flags::save_path},
    {kOptionExportCsv, &Flags::export_csv, &Flags::export_csv_path},
    {kOptionExportHtml, &Flags::export_html, &Flags::export_html_path},
    {kOptionExportJson, &Flags::export_json, &Flags::export_json_path},
    {kOptionExportXml, &Flags::export_xml, &Flags::export_xml_path},
    {kOptionExportText, &Flags::export_text, &Flags::export_text_path},
};

// Options whose value is kept as it is.
struct TextOption {
  int value;
  std::string Flags::*text;
};
constexpr TextOption kTextOptions[] = {
    {kOptionChannel, &Flags::channel},
    {kOptionModel, &Flags::model_path},
    {kOptionBrowser, &Flags::browser},
    {kOptionUsername, &Flags::username},
};

// Options without a value that set one flag.
struct SwitchOption {
  int value;
  bool Flags::*flag;
  bool to;
};
constexpr SwitchOption kSwitchOptions[] = {
    {'h', &Flags::help, true},
    {kOptionHelp, &Flags::help, true},
    {kOptionBackend, &Flags::backend, true},
    {kOptionAiList, &Flags::ai_list, true},
    {kOptionWorkloadList, &Flags::workload_list, true},
    {kOptionUseHttp, &Flags::use_https, false},
    {kOptionUseHttps, &Flags::use_https, true},
    {kOptionVerbose, &Flags::verbose, true},
    {kOptionSaveValidation, &Flags::save_validation, true},
    {kOptionSaveVisualization, &Flags::save_visualization, true},
};

// Options accepted for compatibility that change nothing.
constexpr int kIgnoredOptions[] = {'n', 'q', kOptionTest, kOptionVersion};

// Applies an option of the four tables above to `flags`; false for any
// other option.
bool apply_table_option(Flags* flags, int value, const char* argument) {
  for (const SwitchOption& option : kSwitchOptions) {
    if (option.value != value) continue;
    flags->*option.flag = option.to;
    return true;
  }
  for (const PathOption& option : kPathOptions) {
    if (option.value != value) continue;
    flags->*option.flag = true;
    flags->*option.path = argument;
    return true;
  }
  for (const TextOption& option : kTextOptions) {
    if (option.value != value) continue;
    flags->*option.text = argument;
    return true;
  }
  return std::find(std::begin(kIgnoredOptions), std::end(kIgnoredOptions), value) !=
         std::end(kIgnoredOptions);
}

// What is wrong with a number argument.
enum class NumberProblem { kNone, kNotANumber, kOutOfRange, kNegative };

// std::stoi in base 10: leading white space and a sign, digits up to the
// first other character; nothing is thrown.
NumberProblem read_int32(const std::string& text, int32_t* value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(begin, &end, 10);
  if (end == begin) return NumberProblem::kNotANumber;
  if (errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return NumberProblem::kOutOfRange;
  *value = static_cast<int32_t>(number);
  return NumberProblem::kNone;
}

// std::stoi in base 10, throwing as it does (the id lists' items).
int32_t to_int32(const std::string& text) {
  int32_t value = 0;
  switch (read_int32(text, &value)) {
    case NumberProblem::kNotANumber:
      throw std::invalid_argument("invalid stoi argument");
    case NumberProblem::kOutOfRange:
      throw std::out_of_range("stoi argument out of range");
    default:
      return value;
  }
}

// An iteration count read like atol (no digits read as 0); a negative count
// or one beyond 32 bits would wrap and is refused.
NumberProblem read_count(const char* text, uint32_t* count) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text) {
    *count = 0;
    return NumberProblem::kNone;
  }
  if (value < 0) return NumberProblem::kNegative;
  if (errno == ERANGE || value > UINT32_MAX) return NumberProblem::kOutOfRange;
  *count = static_cast<uint32_t>(value);
  return NumberProblem::kNone;
}

// "--" and the first long name in the option table with `value`, or "-"
// and a short option's character.
std::string option_name(int value) {
  if (value > 0 && value < 256) return std::string("-") + static_cast<char>(value);
  for (const struct option* entry = kOptions; entry->name != nullptr; ++entry)
    if (entry->val == value) return std::string("--") + entry->name;
  return {};
}

// The number of different options whose long name begins with `prefix`.
int options_beginning_with(std::string_view prefix) {
  std::set<int> values;
  for (const struct option* entry = kOptions; entry->name != nullptr; ++entry)
    if (std::string_view(entry->name).starts_with(prefix)) values.insert(entry->val);
  return static_cast<int>(values.size());
}

void warn_deprecated(int value) {
  ConsoleWriter(std::cerr) << base::StringTable::instance().format("console_error_switch_deprecated",
                                                                   option_name(value))
                           << "\n";
}

// One pass of parse_flags over an argument vector. Each step returns the
// result code: 0 to go on, anything else ends parsing, with the problem
// text in `error_` (empty for -?, which asks for the usage).
class OptionParser {
 public:
  OptionParser(Flags* flags, int argc, char** argv, std::string* error)
      : flags_(flags), argc_(argc), argv_(argv), error_(error) {}

  int parse() {
    // A full reset: scanning starts again at argv[1] and POSIXLY_CORRECT is
    // read anew. Errors come back as '?' (':' for a missing value) without
    // a diagnostic of getopt's own; optopt tells them apart.
    optind = 0;
    opterr = 0;
    for (;;) {
      optopt = 0;
      const int value = getopt_long(argc_, argv_, kShortOptions, kOptions, nullptr);
      if (value == -1) break;
      if (value == '?' || value == ':') return scanner_error(value);
      if (const int code = apply(value); code != 0) return code;
    }
    return finish();
  }

 private:
  int fail(int code, std::string problem) {
    if (error_ != nullptr) *error_ = std::move(problem);
    return code;
  }

  static std::string text(const char* key, const std::string& arg1 = {}, const std::string& arg2 = {},
                          const std::string& arg3 = {}) {
    return base::StringTable::instance().format(key, arg1, arg2, arg3);
  }

  // getopt_long's report of an option it could not take.
  int scanner_error(int value) {
    flags_->help = true;
    // The option just scanned; its own element when it was a long one.
    const std::string element = optind > 0 && optind <= argc_ ? argv_[optind - 1] : "";
    const std::string typed = element.substr(0, element.find('='));
    if (value == ':')
      return fail(1, text(base::text_key("console_error_option_missing_value"),
                          optopt < 256 ? option_name(optopt) : typed));
    if (optopt == '?') return fail(1, {});  // -?: the usage, as an error
    if (optopt > 0 && optopt < 256)
      return fail(1, text(base::text_key("console_error_option_unknown"), option_name(optopt)));
    if (optopt != 0) return fail(1, text(base::text_key("console_error_option_no_value"), typed));
    if (typed.starts_with("--") && options_beginning_with(std::string_view(typed).substr(2)) > 1)
      return fail(1, text(base::text_key("console_error_option_ambiguous"), typed));
    return fail(1, text(base::text_key("console_error_option_unknown"), typed));
  }

  // A number argument of the option `value`, or one of `words` when it has
  // any; false after the problem text.
  bool number(int value, const char* argument, int32_t* result, std::span<const Word> words = {}) {
    if (const std::optional<int32_t> id = find_word(words, argument)) {
      *result = *id;
      return true;
    }
    switch (read_int32(argument, result)) {
      case NumberProblem::kNone:
        return true;
      case NumberProblem::kOutOfRange:
        fail(5, text(base::text_key("console_error_option_range"), option_name(value), argument));
        return false;
      default:
        if (words.empty())
          fail(5, text(base::text_key("console_error_option_not_number"), option_name(value), argument));
        else
          fail(5, text(base::text_key("console_error_option_word_or_number"), option_name(value), argument,
                       word_list(words)));
        return false;
    }
  }

  // A --section or --workload list into `ranges`; false after the problem
  // text with `code`.
  bool id_list(int value, const char* argument, int code, std::vector<IdRange>* ranges) {
    try {
      *ranges = parse_id_ranges(argument);
    } catch (const std::exception&) {
      ranges->clear();  // an item without digits, or beyond int32
    }
    if (!ranges->empty()) return true;
    fail(code, text(base::text_key("console_error_option_list"), option_name(value), argument,
                    std::to_string(kMaxListIds)));
    return false;
  }

  // A --workload-gap or --workload-minimum-runtime time; negative ends with
  // code 4 once it is stored.
  int milliseconds(int value, const char* argument, int32_t* field) {
    if (!number(value, argument, field)) return 5;
    if (value == kOptionWorkloadMinimumRuntime) LOG(INFO) << "workload_minimum_runtime " << *field;
    if (*field < 0)
      return fail(4, text(base::text_key("console_error_option_negative"), option_name(value), argument));
    return 0;
  }

  // --ai and its aliases: the benchmark kind, then an optional backend word
  // as an argument of its own.
  int ai(int value) {
    flags_->benchmark_kind = 1;
    if (optind >= argc_ || argv_[optind] == nullptr || argv_[optind][0] == '-') return 0;
    const std::optional<int32_t> backend = find_word(kAiBackendWords, argv_[optind]);
    if (!backend)
      return fail(1, text(base::text_key("console_error_option_word"), option_name(value), argv_[optind],
                          word_list(kAiBackendWords)));
    flags_->backend_id = *backend;
    ++optind;
    return 0;
  }

  int apply(int scanned) {
    // A deprecated alias warns, then acts as its current twin; a problem
    // names the alias, as the user wrote it.
    int value = scanned;
    for (const Alias& alias : kAliases) {
      if (alias.value != value) continue;
      warn_deprecated(value);
      value = alias.current;
      break;
    }
    if (apply_table_option(flags_, value, optarg)) return 0;
    switch (value) {
      case kOptionArgv0:
        flags_->argv0 = optarg;
        program_name = flags_->argv0.c_str();
        return 0;
      case kOptionAi:
        return ai(scanned);
      case kOptionBaseline:
        flags_->benchmark_kind = 0;
        flags_->upload_mode = kUploadNo;
        return 0;
      case kOptionAiFramework:
        return number(scanned, optarg, &flags_->framework_id, kFrameworkWords) ? 0 : 5;
      case kOptionAiBackend:
        return number(scanned, optarg, &flags_->backend_id, kBackendWords) ? 0 : 5;
      case kOptionAiDevice:
        if (!number(scanned, optarg, &flags_->device_index)) return 5;
        device_text_ = optarg;
        device_option_ = scanned;
        return 0;
      case kOptionAiListJson:
        flags_->ai_list_json = true;
        flags_->no_banner = true;
        return 0;
      case kOptionSection:
        section_text_ = optarg;
        return id_list(value, optarg, 2, &section_ranges_) ? 0 : 2;
      case kOptionWorkload:
        return id_list(value, optarg, 3, &workload_ranges_) ? 0 : 3;
      case kOptionIterations:
        switch (read_count(optarg, &flags_->iterations)) {
          case NumberProblem::kNone:
            return 0;
          case NumberProblem::kNegative:
            return fail(4, text(base::text_key("console_error_option_negative"), option_name(value), optarg));
          default:
            return fail(4, text(base::text_key("console_error_option_range"), option_name(value), optarg));
        }
      case kOptionWorkloadGap:
        return milliseconds(value, optarg, &flags_->workload_gap);
      case kOptionWorkloadMinimumRuntime:
        return milliseconds(value, optarg, &flags_->workload_minimum_runtime);
      case kOptionWorkloadOrder:
        if (const std::optional<int32_t> order = find_word(kOrderWords, optarg)) {
          flags_->workload_order = *order;
          return 0;
        }
        return fail(5, text(base::text_key("console_error_option_word"), option_name(value), optarg,
                            word_list(kOrderWords)));
      case kOptionPassword:
        // Keep a copy, then blank the argument itself so that the password
        // does not stay readable in the process list for the whole run.
        flags_->password = optarg;
        explicit_bzero(optarg, strlen(optarg));
        return 0;
      case kOptionUpload:
        flags_->upload_mode = kUploadYes;
        return 0;
      case kOptionNoUpload:
        flags_->upload_mode = kUploadNo;
        return 0;
      case kOptionMinistat:
        flags_->ministat = true;
        flags_->iterations = 20;
        flags_->upload_mode = kUploadNo;
        flags_->no_banner = true;
        return 0;
      default:
        return 0;
    }
  }

  // The checks once every option is read.
  int finish() {
    insert_id_ranges(section_ranges_, &flags_->selected_sections);
    if (flags_->selected_sections.size() > 1)
      return fail(2, text(base::text_key("console_error_option_sections"), "--section", section_text_));
    insert_id_ranges(workload_ranges_, &flags_->selected_workloads);
    if (!flags_->selected_workloads.empty() && flags_->selected_sections.empty())
      flags_->selected_sections.insert(1);
    if (flags_->device_index == -1) return 0;
    // -1 ids stand for the defaults there; a negative index asks for the
    // default device, which a pair without devices does not have.
    const bool valid = flags_->device_index < 0
                           ? !available_devices(flags_->framework_id, flags_->backend_id).empty()
                           : is_valid_device(flags_->framework_id, flags_->backend_id, flags_->device_index);
    if (valid) return 0;
    return fail(
        7, text(base::text_key("console_error_option_device"), option_name(device_option_), device_text_));
  }

  Flags* flags_;
  int argc_;
  char** argv_;
  std::string* error_;
  std::vector<IdRange> section_ranges_;
  std::vector<IdRange> workload_ranges_;
  std::string section_text_;
  std::string device_text_;
  int device_option_ = kOptionAiDevice;
};

}  // namespace

int parse_flags(Flags* flags, int argc, char** argv, std::string* error) {
  if (error != nullptr) error->clear();
  return OptionParser(flags, argc, argv, error).parse();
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

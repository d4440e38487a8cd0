/*
 * Tests parse_flags and its helpers by giving each case a writable argument vector, capturing the
 * error stream around the call, and comparing a one-line dump of every Flags field against a
 * default record changed by the case's lambda. Most tests run tables of Case records through
 * check, which also requires a problem line exactly when a failure other than -? is returned.
 * Other tests pin the exact problem texts, the minimum run time's log record, id-range parsing,
 * the usage text, print_usage's exit code and program_name. The password test starts this binary
 * again so that an .init_array hook parses the child's real argument vector before main runs.
 */
#include "tarvo/console/flags.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "testing/scoped_log_level.h"
#include "testing/temp_dir.h"

// The password test copies the parent's variables from here, so the child runs with the same
// environment plus the report variable.
extern char** environ;

namespace tarvo {
namespace {

using Args = std::vector<std::string>;

// A writable argument vector as a process gets it: the program name, the
// arguments and a null pointer.
class ArgumentVector {
 public:
  // The program name is stored first so that argc counts it and getopt_long starts scanning after
  // it, as in a real process.
  explicit ArgumentVector(const Args& args) : texts_{"tarvo_x86_64"} {
    texts_.insert(texts_.end(), args.begin(), args.end());
    // The pointers are taken only after every text is inserted: a later insert could reallocate
    // texts_ and move short strings' inline buffers, leaving these pointers dangling. data() gives
    // writable characters, which parse_flags needs because getopt_long may reorder the pointers
    // and a password value is overwritten.
    for (std::string& text : texts_) pointers_.push_back(text.data());
    // The trailing null is what the header requires after the argc texts.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(texts_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// Renders a set in ascending order, for example {1101, 1102} as "{1101,1102}"; an empty set gives
// "{}".
std::string join(const std::set<int32_t>& ids) {
  std::string text;
  for (int32_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return "{" + text + "}";
}

// Every field, so that a failing case shows the whole difference.
std::string dump(const Flags& f) {
  // Bools print as 0 or 1, so the five export flags run together as five digits, for example
  // "10000" when only export_csv is set.
  std::ostringstream s;
  s << "kind=" << f.benchmark_kind << " backend=" << f.backend << " export=" << f.export_csv << f.export_html
    << f.export_json << f.export_xml << f.export_text << " load=" << f.load << " ministat=" << f.ministat
    << " save=" << f.save << " no_banner=" << f.no_banner << " help=" << f.help << " verbose=" << f.verbose
    << " workload_list=" << f.workload_list << " save_validation=" << f.save_validation
    << " save_visualization=" << f.save_visualization << " upload_mode=" << f.upload_mode
    << " order=" << f.workload_order << " username=" << f.username << " password=" << f.password
    << " browser=" << f.browser << " https=" << f.use_https << " argv0=" << f.argv0
    << " channel=" << f.channel << " load_path=" << f.load_path << " save_path=" << f.save_path
    << " csv=" << f.export_csv_path << " html=" << f.export_html_path << " json=" << f.export_json_path
    << " text=" << f.export_text_path << " xml=" << f.export_xml_path << " iterations=" << f.iterations
    << " gap=" << f.workload_gap << " minimum_runtime=" << f.workload_minimum_runtime
    << " framework=" << f.framework_id << " backend_id=" << f.backend_id << " device=" << f.device_index
    << " ai_list=" << f.ai_list << " ai_list_json=" << f.ai_list_json << " model=" << f.model_path
    << " sections=" << join(f.selected_sections) << " workloads=" << join(f.selected_workloads);
  return s.str();
}

struct Parsed {
  // Starts at -100, which no case expects, so a parse that threw before returning cannot pass the
  // code check by accident.
  int code = -100;
  std::string problem;  // the problem line of a failed parse
  std::string thrown;   // the text of an exception out of parse_flags
  std::string errors;   // what reached the error stream
  Flags flags;
};

Parsed parse(const Args& args) {
  ArgumentVector argv(args);
  Parsed parsed;
  // Deprecation warnings and log records go into Parsed::errors instead of the terminal, so each
  // case can state exactly what it writes.
  testing::internal::CaptureStderr();
  // An exception is caught and recorded rather than ending the test; check then fails the case
  // because thrown must be empty.
  try {
    parsed.code = parse_flags(&parsed.flags, argv.argc(), argv.argv(), &parsed.problem);
  } catch (const std::exception& e) {
    parsed.thrown = e.what();
  }
  // Reached on both paths, so the capture is always ended before the next case starts its own.
  parsed.errors = testing::internal::GetCapturedStderr();
  return parsed;
}

// The exact warning line, newline included; a case with several aliases expects their warnings
// concatenated in the order the aliases appear.
std::string deprecated(const std::string& name) {
  return "Warning: " + name + " is deprecated; use the matching --ai option.\n";
}

class FlagsTest : public testing::Test {
 protected:
  // Loaded once before the suite's first test; IdRangesTest and FlagsPasswordTest do not use this
  // fixture and do not load it.
  static void SetUpTestSuite() { base::AssetManager::instance().load_archive("tarvo.vlix"); }
  // --argv0 points program_name into a record that a test destroys.
  void TearDown() override { program_name = ""; }
};

// errors defaults to empty, so every case without a warning also asserts that nothing reached the
// error stream.
struct Case {
  Args args;
  int code;
  std::function<void(Flags&)> expect;  // the changes from the defaults
  std::string errors = "";
};

void check(const Case& c) {
  std::string line;
  // Brackets make empty and space-padded arguments visible in a failure, for example {"--ai", ""}
  // prints "[--ai] [] ".
  for (const std::string& arg : c.args) line += "[" + arg + "] ";
  const Parsed parsed = parse(c.args);
  // The expected record starts from the defaults and the lambda changes only what the case alters,
  // so each lambda lists just the differences.
  Flags expected;
  c.expect(expected);
  EXPECT_EQ(parsed.thrown, "") << line;
  EXPECT_EQ(parsed.code, c.code) << line;
  // Comparing whole dumps instead of single fields makes a failure show every field that differs
  // at once.
  EXPECT_EQ(dump(parsed.flags), dump(expected)) << line;
  EXPECT_EQ(parsed.errors, c.errors) << line;
  // Every failure but -? (a request for the usage) says what is wrong.
  const bool usage_request = std::find(c.args.begin(), c.args.end(), "-?") != c.args.end();
  // For example {"--bogus"} must return 1 with a problem line, while {"-?"} returns 1 with none
  // because it only asks for the usage.
  EXPECT_EQ(parsed.problem.empty(), c.code == 0 || usage_request) << line << parsed.problem;
}

const auto kNothing = [](Flags&) {};
// The option errors the scanner reports (unknown option, ambiguous prefix, missing or unwanted
// value) also set help, as those cases expect; a bad word after --ai, an unknown --workload-order
// and the list and number errors do not.
const auto kHelp = [](Flags& f) { f.help = true; };

TEST_F(FlagsTest, EveryOptionSetsItsFields) {
  // Notable cases: only the first '=' separates an option from its value ("a=b"); a number value
  // skips leading space, takes a sign and stops at the first non-digit (" -3x" gives -3, " +12x"
  // gives 12); "many" leaves iterations at 0 with success; --ministat sets 20 iterations only when
  // no --iterations follows it; --ai after --baseline restores the kind but keeps uploads off; a
  // later --upload, --no-upload or --workload-order replaces an earlier one.
  const Case cases[] = {
      {{}, 0, kNothing},
      {{"--backend", "--channel", "pipe-7"}, 0, [](Flags& f) { f.backend = true, f.channel = "pipe-7"; }},
      {{"--channel=a=b"}, 0, [](Flags& f) { f.channel = "a=b"; }},
      {{"--test", "--version", "-n", "-q"}, 0, kNothing},
      {{"--baseline"}, 0, [](Flags& f) { f.benchmark_kind = 0, f.upload_mode = 2; }},
      {{"--baseline", "--ai"}, 0, [](Flags& f) { f.upload_mode = 2; }},
      {{"--ai-framework", "Core ML", "--ai-backend", "QNNDelegate"},
       0,
       [](Flags& f) { f.framework_id = 2, f.backend_id = 5; }},
      {{"--ai-framework=coreml", "--ai-backend=5"},
       0,
       [](Flags& f) { f.framework_id = 2, f.backend_id = 5; }},
      {{"--ai-framework", "ONNX", "--ai-backend", "gpu"},
       0,
       [](Flags& f) { f.framework_id = 3, f.backend_id = 2; }},
      {{"--ai-framework", "OpenVINO", "--ai-backend", "nnapi"},
       0,
       [](Flags& f) { f.framework_id = 4, f.backend_id = 3; }},
      {{"--ai-framework", "tensorflow", "--ai-backend", "ENN"},
       0,
       [](Flags& f) { f.framework_id = 1, f.backend_id = 4; }},
      {{"--ai-framework", "7", "--ai-backend", " -3x"},
       0,
       [](Flags& f) { f.framework_id = 7, f.backend_id = -3; }},
      {{"--ai-list"}, 0, [](Flags& f) { f.ai_list = true; }},
      {{"--ai-list-json"}, 0, [](Flags& f) { f.ai_list_json = true, f.no_banner = true; }},
      {{"--workload-list", "--verbose", "--save-validation", "--save-visualization"},
       0,
       [](Flags& f) { f.workload_list = f.verbose = f.save_validation = f.save_visualization = true; }},
      {{"--iterations", "5"}, 0, [](Flags& f) { f.iterations = 5; }},
      {{"--iterations", " +12x"}, 0, [](Flags& f) { f.iterations = 12; }},
      {{"--iterations", "many"}, 0, kNothing},
      {{"--iterations", "4294967295"}, 0, [](Flags& f) { f.iterations = 4294967295u; }},
      {{"--workload-gap", "0"}, 0, [](Flags& f) { f.workload_gap = 0; }},
      {{"--workload-gap", "12ms"}, 0, [](Flags& f) { f.workload_gap = 12; }},
      {{"--workload-order", "RANDOM"}, 0, [](Flags& f) { f.workload_order = 2; }},
      {{"--workload-order", "reverse"}, 0, [](Flags& f) { f.workload_order = 1; }},
      {{"--workload-order", "reverse", "--workload-order", "Forward"}, 0, kNothing},
      // An unknown word is a bad value: parsing ends there.
      {{"--workload-order", "sideways", "--verbose"}, 5, kNothing},
      {{"--model", "/m/a.onnx"}, 0, [](Flags& f) { f.model_path = "/m/a.onnx"; }},
      {{"--load", "in.json", "--save", "out.json"},
       0,
       [](Flags& f) { f.load = f.save = true, f.load_path = "in.json", f.save_path = "out.json"; }},
      {{"-o", "in.json", "-sout.json"},
       0,
       [](Flags& f) { f.load = f.save = true, f.load_path = "in.json", f.save_path = "out.json"; }},
      {{"--export-csv", "a.csv", "--export-html", "a.html", "--export-json", "a.json", "--export-xml",
        "a.xml", "--export-text", "a.txt"},
       0,
       [](Flags& f) {
         f.export_csv = f.export_html = f.export_json = f.export_xml = f.export_text = true;
         f.export_csv_path = "a.csv", f.export_html_path = "a.html", f.export_json_path = "a.json";
         f.export_xml_path = "a.xml", f.export_text_path = "a.txt";
       }},
      {{"--upload"}, 0, [](Flags& f) { f.upload_mode = 1; }},
      {{"--upload", "--no-upload"}, 0, [](Flags& f) { f.upload_mode = 2; }},
      {{"--browser", "results.example", "--username", "u", "--password", "p", "--use-http"},
       0,
       [](Flags& f) {
         // --use-http clears use_https; the next case shows a later --use-https setting it back.
         f.browser = "results.example", f.username = "u", f.password = "p", f.use_https = false;
       }},
      {{"--use-http", "--use-https"}, 0, kNothing},
      {{"--argv0", "name"}, 0, [](Flags& f) { f.argv0 = "name"; }},
      {{"--help"}, 0, kHelp},
      {{"-h"}, 0, kHelp},
      {{"--ministat"},
       0,
       [](Flags& f) { f.ministat = f.no_banner = true, f.iterations = 20, f.upload_mode = 2; }},
      {{"--iterations", "5", "--ministat"},
       0,
       [](Flags& f) { f.ministat = f.no_banner = true, f.iterations = 20, f.upload_mode = 2; }},
      {{"--ministat", "--iterations", "5"},
       0,
       [](Flags& f) { f.ministat = f.no_banner = true, f.iterations = 5, f.upload_mode = 2; }},
      // What the desktop program passes to its backend.
      {{"--backend", "--ai", "--ai-framework", "3", "--ai-backend", "1", "--iterations", "0", "--channel",
        "\\\\.\\pipe\\orvalis"},
       0,
       [](Flags& f) {
         // The channel text passes through unchanged, backslashes included.
         f.backend = true, f.framework_id = 3, f.backend_id = 1, f.channel = "\\\\.\\pipe\\orvalis";
       }},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(FlagsTest, TheBackendWordAfterAi) {
  // The word after --ai is read only when it is one of the five backend names in any letter case,
  // and npu and nnapi give the same id. An option or "--" right after --ai is not taken as the
  // word, an operand before it is skipped, and a number, an empty word or qnndelegate is refused
  // with code 1 and no help.
  const Case cases[] = {
      {{"--ai", "NPU"}, 0, [](Flags& f) { f.backend_id = 3; }},
      {{"--ai-benchmark", "cpu", "--ai-backend", "2"}, 0, [](Flags& f) { f.backend_id = 2; }},
      {{"--ai", "enn", "--verbose"}, 0, [](Flags& f) { f.backend_id = 4, f.verbose = true; }},
      {{"stray", "--ai", "nnapi", "--verbose"}, 0, [](Flags& f) { f.backend_id = 3, f.verbose = true; }},
      {{"--ai", "--ai-framework", "openvino"}, 0, [](Flags& f) { f.framework_id = 4; }},
      {{"--ai", "--", "gpu"}, 0, kNothing},
      // No number form and no "qnndelegate" after --ai; no value with '='.
      {{"--ai", "foo", "--verbose"}, 1, kNothing},
      {{"--ai", ""}, 1, kNothing},
      {{"--ai", "5"}, 1, kNothing},
      {{"--ai", "qnndelegate"}, 1, kNothing},
      {{"--ai=cpu"}, 1, kHelp},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(FlagsTest, DeprecatedAliasesWarnAndActAsTheirTwins) {
  // The warning names the alias as these cases show: --inference-benchmark warns as --inference,
  // and the prefix --inference-list-j warns under the full name --inference-list-json.
  const Case cases[] = {
      {{"--inference-benchmark", "gpu"}, 0, [](Flags& f) { f.backend_id = 2; }, deprecated("--inference")},
      {{"--baseline", "--inference"}, 0, [](Flags& f) { f.upload_mode = 2; }, deprecated("--inference")},
      {{"--inference-framework", "onnx", "--inference-backend", "npu"},
       0,
       [](Flags& f) { f.framework_id = 3, f.backend_id = 3; },
       deprecated("--inference-framework") + deprecated("--inference-backend")},
      {{"--inference-list", "--inference-list-j"},
       0,
       [](Flags& f) { f.ai_list = f.ai_list_json = f.no_banner = true; },
       deprecated("--inference-list") + deprecated("--inference-list-json")},
      // Warnings written before an error stay written.
      {{"--inference-list", "--bogus"},
       1,
       [](Flags& f) { f.ai_list = f.help = true; },
       deprecated("--inference-list")},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(FlagsTest, ScannerErrorsPrefixesAndPermutation) {
  // A unique prefix resolves to its option (--ai-bench, --no, --workload-m) and an ambiguous one
  // is an error. An option's value is taken even when it begins with '-'. Operands are skipped
  // while options after them are still read, and "--" ends option scanning.
  const Case cases[] = {
      {{"--bogus"}, 1, kHelp},
      {{"-x"}, 1, kHelp},
      {{"-?"}, 1, kHelp},
      {{"--help=yes"}, 1, kHelp},
      {{"--save"}, 1, kHelp},
      // Options before the error stay applied; those after it are not read.
      {{"--verbose", "--bogus", "--upload"}, 1, [](Flags& f) { f.verbose = f.help = true; }},
      // A value is taken even when it begins with '-'.
      {{"--save", "--upload"}, 0, [](Flags& f) { f.save = true, f.save_path = "--upload"; }},
      {{"--ai-bench", "gpu", "--no"}, 0, [](Flags& f) { f.backend_id = 2, f.upload_mode = 2; }},
      {{"--workload-m", "5"}, 0, [](Flags& f) { f.workload_minimum_runtime = 5; }},
      {{"--ai-b", "cpu"}, 1, kHelp},  // --ai-benchmark or --ai-backend
      {{"--export", "a"}, 1, kHelp},  // five --export options
      {{"--inf"}, 1, kHelp},          // --inference-framework too
      {{"first", "--verbose", "second"}, 0, [](Flags& f) { f.verbose = true; }},
      {{"--verbose", "--", "--upload"}, 0, [](Flags& f) { f.verbose = true; }},
  };
  {
    // The minimum run time's record has a test of its own.
    test_support::ScopedLogLevel warnings(base::LOG_WARNING);
    // At the warning level the minimum run time's informational record stays out of the error
    // stream, so the --workload-m case can expect no output.
    for (const Case& c : cases) check(c);
  }

  // With POSIXLY_CORRECT set, getopt_long stops at the first operand, so --verbose after "first"
  // is not read. The variable is removed at once so that later tests scan with permutation again.
  setenv("POSIXLY_CORRECT", "1", 1);
  check({{"first", "--verbose"}, 0, kNothing});
  unsetenv("POSIXLY_CORRECT");
  check({{"first", "--verbose"}, 0, [](Flags& f) { f.verbose = true; }});
}

TEST_F(FlagsTest, NumbersOutOfRangeAreRefused) {
  // -1 is refused even though it is the field's default: a negative gap is stored first and then
  // rejected with code 4. A negative or too large iteration count is not stored, since it would
  // wrap in the uint32 field; a value beyond 64 bits also gives code 4, not 5.
  const Case cases[] = {
      {{"--workload-gap", "-1"}, 4, [](Flags& f) { f.workload_gap = -1; }},
      {{"--workload-gap", "-5", "--verbose"}, 4, [](Flags& f) { f.workload_gap = -5; }},
      // A negative count or one beyond 32 bits would wrap.
      {{"--iterations", "-1"}, 4, kNothing},
      {{"--iterations", "4294967296"}, 4, kNothing},
      {{"--iterations", "-99999999999999999999"}, 4, kNothing},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(FlagsTest, ValuesThatDoNotConvertEndParsingWithoutAnException) {
  // Values that a throwing conversion would refuse (no digits, one past the int32 limits) give
  // code 5 instead; check confirms that nothing was thrown. A list with an empty item or a leading
  // '-' gives the list's own code, 3 for --workload and 2 for --section.
  const Case cases[] = {
      {{"--ai-framework", "onnxruntime"}, 5, kNothing},
      {{"--ai-backend", ""}, 5, kNothing},
      {{"--ai-device", "first"}, 5, kNothing},
      {{"--workload-gap", "2147483648"}, 5, kNothing},
      {{"--workload-minimum-runtime", "-2147483649"}, 5, kNothing},
      {{"--workload", "1101,,1102"}, 3, kNothing},
      {{"--workload", "-5"}, 3, kNothing},
      {{"--section", "one"}, 2, kNothing},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(FlagsTest, EachErrorNamesTheOptionAndTheProblem) {
  struct {
    Args args;
    int code;
    std::string problem;
  } cases[] = {
      {{"--bogus"}, 1, "--bogus is not an option."},
      {{"--verbose", "-x"}, 1, "-x is not an option."},
      {{"-?"}, 1, ""},
      {{"--help=yes"}, 1, "--help takes no value."},
      {{"--ai=cpu"}, 1, "--ai takes no value."},
      {{"--save"}, 1, "--save needs a value."},
      {{"-o"}, 1, "-o needs a value."},
      {{"--ai-b", "cpu"}, 1, "--ai-b is ambiguous: more than one option begins with it."},
      {{"--ai", "foo"}, 1, "--ai \"foo\" is not one of: cpu, gpu, npu, nnapi, enn."},
      {{"--workload", "12-"},
       3,
       "--workload \"12-\" is not a list of ids and ranges such as 1111,1121-1123 (at most 10000 ids)."},
      {{"--section", "1,2"}, 2, "--section \"1,2\" names more than one section; only one can be chosen."},
      {{"--workload-gap", "-5"}, 4, "--workload-gap -5: the value must not be negative."},
      {{"--iterations", "-1"}, 4, "--iterations -1: the value must not be negative."},
      {{"--iterations", "4294967296"}, 4, "--iterations 4294967296 is out of range."},
      {{"--ai-device", "first"}, 5, "--ai-device \"first\" is not a number."},
      {{"--workload-minimum-runtime", "2147483648"},
       5,
       "--workload-minimum-runtime 2147483648 is out of range."},
      {{"--ai-framework", "onnxruntime"},
       5,
       "--ai-framework \"onnxruntime\" is neither a number nor one of: onnx, coreml, core ml, openvino, "
       "tensorflow."},
      {{"--workload-order", "sideways"},
       5,
       "--workload-order \"sideways\" is not one of: forward, reverse, random."},
      {{"--ai-device", "7"}, 7, "--ai-device 7: no such device; --ai-list shows the devices."},
      {{"--inference-device", "7"}, 7, "--inference-device 7: no such device; --ai-list shows the devices."},
  };
  // Only the first argument labels a failure, which is enough to tell these cases apart.
  for (const auto& c : cases) {
    const Parsed parsed = parse(c.args);
    EXPECT_EQ(parsed.code, c.code) << c.args[0];
    EXPECT_EQ(parsed.problem, c.problem) << c.args[0];
  }
  // A successful parse leaves no problem behind, even in a reused text.
  std::string problem = "left over";
  // The header says parse_flags empties the text first, so the leftover contents must be gone
  // after a parse with no arguments.
  Flags flags;
  ArgumentVector none({});
  EXPECT_EQ(parse_flags(&flags, none.argc(), none.argv(), &problem), 0);
  EXPECT_EQ(problem, "");
}

TEST_F(FlagsTest, MinimumRuntimeIsLoggedBeforeItIsChecked) {
  // The value is logged before the negativity check: -3 is logged and stored, yet code 4 is
  // returned. Each record is expected to end with the option name, the value and "\r\n".
  struct {
    std::string value;
    int code;
    std::string record_end;
  } cases[] = {
      {"250", 0, "] workload_minimum_runtime 250\r\n"},
      {"-3", 4, "] workload_minimum_runtime -3\r\n"},
  };
  // Informational records must reach the captured stream, so the level is lowered for the whole
  // test.
  test_support::ScopedLogLevel every_record(base::LOG_INFO);
  for (const auto& c : cases) {
    const Parsed parsed = parse({"--workload-minimum-runtime", c.value});
    EXPECT_EQ(parsed.code, c.code);
    EXPECT_EQ(parsed.flags.workload_minimum_runtime, std::stoi(c.value));
    EXPECT_NE(parsed.errors.find(":INFO:"), std::string::npos) << parsed.errors;
    // Asserting the size first avoids substr getting a start position that wraps past the end and
    // throwing out_of_range.
    ASSERT_GE(parsed.errors.size(), c.record_end.size());
    EXPECT_EQ(parsed.errors.substr(parsed.errors.size() - c.record_end.size()), c.record_end);
  }
}

TEST_F(FlagsTest, SectionAndWorkloadLists) {
  // A --workload list also fills selected_sections, here {1} for workloads 1101 to 1103. The
  // section count is checked after all options are read, against the last --section given: a later
  // "1" replaces "1,2" and succeeds. Duplicates collapse ("1, 1" is one section). Spaces around
  // '-' and junk after an item's digits are accepted ("1101x"). "1-20000" names more than 10000
  // ids, and "1-6000,7000-12000" names 6000 + 6001 = 12001, counted across items.
  const Case cases[] = {
      {{"--workload", "1101,1102"},
       0,
       [](Flags& f) {
         f.selected_sections = {1}, f.selected_workloads = {1101, 1102};
       }},
      {{"--section", "1", "--workload", "1101"},
       0,
       [](Flags& f) { f.selected_sections = {1}, f.selected_workloads = {1101}; }},
      {{"--section", "1, 1"}, 0, [](Flags& f) { f.selected_sections = {1}; }},
      {{"--section", " 1,\n"}, 0, [](Flags& f) { f.selected_sections = {1}; }},
      {{"--section", "1,2", "--section", "1"}, 0, [](Flags& f) { f.selected_sections = {1}; }},
      {{"--workload", "1101-1103"},
       0,
       [](Flags& f) {
         f.selected_sections = {1}, f.selected_workloads = {1101, 1102, 1103};
       }},
      {{"--workload", "1101 - 1102,1101x"},
       0,
       [](Flags& f) {
         f.selected_sections = {1}, f.selected_workloads = {1101, 1102};
       }},
      {{"--section", "1,2"},
       2,
       [](Flags& f) {
         // A failed section list still leaves its ids in the record.
         f.selected_sections = {1, 2};
       }},
      {{"--section", "2-1"}, 2, kNothing},
      {{"--section", ""}, 2, kNothing},
      {{"--section", "1-20000"}, 2, kNothing},
      {{"--workload", " "}, 3, kNothing},
      {{"--workload", "1103-1101"}, 3, kNothing},
      {{"--workload", "1-2-3"}, 3, kNothing},
      {{"--workload", "1101,5-"}, 3, kNothing},
      // A range as wide as int32 is refused instead of being expanded.
      {{"--workload", "0-2147483647"}, 3, kNothing},
      {{"--workload", "1-6000,7000-12000"}, 3, kNothing},
  };
  for (const Case& c : cases) check(c);
}

// This machine's catalogue: ONNX has the CPU as device 0; OpenVINO has no
// devices here.
TEST_F(FlagsTest, TheDeviceIsCheckedAgainstTheCatalogue) {
  // Results depend on this machine's catalogue. -1 keeps the default; -2 is accepted where the
  // pair has devices. Index 1 does not exist for ONNX on the CPU; backend 2 under the default
  // framework has no device 0 here; OpenVINO has none, so even -2 fails. The index is stored
  // before the check, so a code 7 case still shows it.
  const Case cases[] = {
      {{"--ai-device", "0"}, 0, [](Flags& f) { f.device_index = 0; }},
      {{"--ai-framework", "onnx", "--ai-backend", "cpu", "--ai-device", "0"},
       0,
       [](Flags& f) { f.framework_id = 3, f.backend_id = 1, f.device_index = 0; }},
      {{"--inference-device", "0"},
       0,
       [](Flags& f) { f.device_index = 0; },
       deprecated("--inference-device")},
      {{"--ai-device", "0", "--ai-device", "-1"}, 0, kNothing},
      {{"--ai-device", "-2"}, 0, [](Flags& f) { f.device_index = -2; }},  // the default device
      {{"--ai-device", "1"}, 7, [](Flags& f) { f.device_index = 1; }},
      {{"--ai-backend", "2", "--ai-device", "0"}, 7, [](Flags& f) { f.backend_id = 2, f.device_index = 0; }},
      {{"--ai-framework", "openvino", "--ai-device", "0"},
       7,
       [](Flags& f) { f.framework_id = 4, f.device_index = 0; }},
      // The id lists are checked before the device.
      {{"--section", "1,2", "--ai-device", "1"},
       2,
       [](Flags& f) {
         f.selected_sections = {1, 2}, f.device_index = 1;
       }},
      // A negative index asks for the default device, which a pair without
      // devices does not have.
      {{"--ai-framework", "openvino", "--ai-device", "-2"},
       7,
       [](Flags& f) { f.framework_id = 4, f.device_index = -2; }},
  };
  for (const Case& c : cases) check(c);
}

TEST(IdRangesTest, ParseAndInsert) {
  using Ranges = std::vector<IdRange>;
  struct {
    std::string text;
    Ranges ranges;
  } cases[] = {
      {"1111,1121-1123", {{1111, 1111}, {1121, 1123}}},
      {"\t7 ,\r\n", {{7, 7}}},
      {"-", {}},
      {"1-10000", {{1, 10000}}},
      {"1-10001", {}},
      {"5,3-1,x", {}},  // the items after a reversed range are not read
      {"2147483647", {{2147483647, 2147483647}}},
      {"0-2147483647", {}},
  };
  // "-" and "1-10001" give nothing; "1-10000" is exactly at the limit and kept. "5,3-1,x" gives
  // nothing without throwing, because the reversed range ends reading before "x", which would
  // throw. A lone 2147483647 is kept, while "0-2147483647" names 2^31 ids and is refused.
  for (const auto& c : cases) EXPECT_EQ(parse_id_ranges(c.text), c.ranges) << c.text;

  std::set<int32_t> ids = {4};
  // {9, 8} adds nothing; the range ending at the int32 maximum adds exactly its two ids; negative
  // ids are kept; 4 was already present and stays once.
  insert_id_ranges({{3, 5}, {9, 8}, {2147483646, 2147483647}, {-2, -2}}, &ids);
  EXPECT_EQ(ids, (std::set<int32_t>{-2, 3, 4, 5, 2147483646, 2147483647}));
}

TEST_F(FlagsTest, Argv0NamesTheProgramInTheUsage) {
  program_name = "tarvo_x86_64";
  {
    // --argv0 is applied before --bogus, so program_name already points at the parsed record's
    // text when the error stops parsing.
    const Parsed parsed = parse({"--argv0", "orvalis-cli", "--bogus"});
    EXPECT_EQ(parsed.code, 1);
    // Compares pointers, not text: program_name must point into parsed.flags.argv0 itself.
    EXPECT_EQ(program_name, parsed.flags.argv0.c_str());
    std::ostringstream usage;
    write_usage(usage);
    EXPECT_NE(usage.str().find("\nUsage: orvalis-cli [options]\n"), std::string::npos);
    // Reset before parsed leaves scope; afterwards program_name would point into a destroyed
    // string.
    program_name = "tarvo_x86_64";
  }
  // Parsing stops at the error, before --argv0.
  EXPECT_EQ(parse({"--bogus", "--argv0", "orvalis-cli"}).code, 1);
  EXPECT_STREQ(program_name, "tarvo_x86_64");
}

TEST_F(FlagsTest, UsageTextIsFiveWrappedBlocks) {
  program_name = "tarvo_x86_64";
  std::ostringstream usage;
  write_usage(usage);
  // The exact text: option names padded to a 30-column field, wrapped lines in the closing block
  // keeping a trailing space, and two blank lines after the AI benchmark block.
  EXPECT_EQ(usage.str(),
            "Orvalis AI measures how fast this computer runs machine-learning inference.\n"
            "\n"
            "Usage: tarvo_x86_64 [options]\n"
            "\n"
            "Options:\n"
            "\n"
            "  -h, --help                    Show this help and exit.\n"
            "\n"
            "AI benchmark:\n"
            "\n"
            "  --ai [BACKEND]                Run the AI benchmark (BACKEND: cpu, gpu, npu).\n"
            "  --ai-framework NAME|ID        Use this framework (onnx or openvino).\n"
            "  --ai-backend NAME|ID          Use this backend (cpu, gpu or npu).\n"
            "  --ai-device INDEX             Use this device of the backend.\n"
            "  --ai-list, --ai-list-json     List the frameworks, backends and devices.\n"
            "\n"
            "\n"
            "Advanced options:\n"
            "\n"
            "  --section ID --workload LIST  Run only this section or these workloads.\n"
            "                                LIST: ids and ranges, such as 1111,1121-1123.\n"
            "  --workload-list               List the sections and workloads.\n"
            "  --workload-order ORDER        Run workloads forward, reverse or random.\n"
            "  --iterations N                Run each workload N times.\n"
            "  --workload-gap MS             Pause MS milliseconds between workloads.\n"
            "\n"
            "Result options:\n"
            "\n"
            "  -o, --load FILE               Show a saved result instead of running.\n"
            "  -s, --save FILE               Save the result to FILE.\n"
            "  --export-html FILE            Export the result as an HTML report.\n"
            "  --export-json FILE            Export the result as JSON.\n"
            "  --export-xml FILE             Export the result as XML.\n"
            "  --upload                      Upload the result without asking.\n"
            "  --no-upload                   Do not upload the result.\n"
            "\n"
            "Without --upload or --no-upload the program asks before it uploads a result. \n"
            "Close other applications before you run the benchmark for the most reliable \n"
            "scores.\n"
            "\n");
}

TEST_F(FlagsTest, PrintUsageEndsTheProcessWithTheCodeGiven) {
  // The threadsafe style runs the child by starting this binary again instead of only forking; the
  // .init_array hook below returns at once there because its variable is unset.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An exit status keeps only the low 8 bits, so -1 is expected as 255.
  for (int code : {0, -1}) {
    EXPECT_EXIT(
        {
          if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
          print_usage(code);
        },
        testing::ExitedWithCode(code & 0xFF), "");
  }
}

// The password test starts this program again with a password among its
// arguments and this variable naming a file. Before main runs, the child
// parses its own argument vector, writes the result code, the password it
// kept and what /proc/self/cmdline shows into the file, and exits.
constexpr char kPasswordChildVariable[] = "ORVALIS_FLAGS_PASSWORD_CHILD";

// The hook runs before main in every process of this binary, including the test runner and
// death-test children; only a process started with the variable does anything. It parses with no
// error text, then reads /proc/self/cmdline, whose NUL-separated contents show the argument memory
// after parse_flags has changed it.
void password_child(int argc, char** argv, char** /*envp*/) {
  const char* report = getenv(kPasswordChildVariable);
  if (report == nullptr) return;
  Flags flags;
  const int code = parse_flags(&flags, argc, argv);
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::ostringstream shown;
  shown << cmdline.rdbuf();
  std::ofstream out(report, std::ios::binary);
  out << code << "\n" << flags.password << "\n" << shown.str();
  out.close();
  // _exit skips main, the test framework and static destructors; status 3 marks a report that
  // failed to write, which the parent's status check catches.
  _exit(out ? 0 : 3);
}

// glibc passes the process's own argument vector to .init_array functions.
[[gnu::used, gnu::section(".init_array")]] void (*kPasswordChildHook)(int, char**, char**) = password_child;

TEST(FlagsPasswordTest, PasswordIsWipedFromTheArgumentMemory) {
  using namespace std::string_literals;
  test_support::TempDir dir;
  const std::string report = dir.file("child.txt");
  // The password appears twice, once with '=' and once as a separate argument; the last one,
  // second-secret, is the value kept.
  std::vector<std::string> args = {"tarvo_tests", "--username", "someone",      "--password=first-secret",
                                   "--no-upload", "--password", "second-secret"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The report variable comes first, followed by a copy of every inherited variable.
  std::vector<std::string> environment = {std::string(kPasswordChildVariable) + "=" + report};
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t child = 0;
  // /proc/self/exe starts this same test binary, whose hook then parses these exact arguments.
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Status 0 means the child wrote the whole report; anything else leaves no report worth reading.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::ifstream in(report, std::ios::binary);
  std::string code, password;
  std::getline(in, code);
  std::getline(in, password);
  std::ostringstream rest;
  rest << in.rdbuf();
  const std::string shown = rest.str();
  EXPECT_EQ(code, "0");
  EXPECT_EQ(password, "second-secret");
  // No "secret" anywhere in the child's command line means both values were overwritten, the one
  // after '=' included.
  EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
  // The other arguments are as they were; only the password's characters go.
  EXPECT_NE(shown.find("--username\0someone\0--password=\0"s), std::string::npos);
  EXPECT_NE(shown.find("--no-upload\0--password\0"s), std::string::npos);
}

}  // namespace
}  // namespace tarvo

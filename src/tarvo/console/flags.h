// Flags: the console program's options, parsed from its command line.
//
//   Flags flags;
//   std::string problem;
//   if (parse_flags(&flags, argc, argv, &problem) != 0) { show(problem); print_usage(-1); }
//
// parse_flags fills one plain record that the rest of the program reads; the
// desktop program uses a record with its defaults only. Result codes of
// parse_flags:
//
//   0  success
//   1  an option error: unknown option, ambiguous prefix, missing value, a
//      value given with '=' to an option without one, -?, or an unknown
//      backend word after --ai
//   2  a --section list that is empty or malformed (an item without digits
//      or beyond int32 included), lists more than one section or more ids
//      than kMaxListIds
//   3  the same for a --workload list (any number of sections)
//   4  a negative --workload-gap, --workload-minimum-runtime or --iterations,
//      or an --iterations count beyond 32 bits
//   5  a value the option does not take: a number argument without digits
//      or beyond int32 (--ai-framework, --ai-backend, --ai-device,
//      --workload-gap, --workload-minimum-runtime), or an unknown
//      --workload-order word
//   7  an --ai-device index that the framework and backend do not have (a
//      negative one other than -1 too, when the pair has no device)
//
// With any code but 0 the problem is one localized line, naming the option
// and what is wrong with it ("--workload-gap -5: the value must not be
// negative."); -? asks for the usage and has none. Nothing is thrown.

#ifndef TARVO_CONSOLE_FLAGS_H_
#define TARVO_CONSOLE_FLAGS_H_

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "tarvo/benchmark_settings.h"

namespace tarvo {

// Whether a result is uploaded (Flags::upload_mode, an int32 field).
enum UploadMode : int32_t {
  kUploadAsk = 0,  // ask on the console
  kUploadYes = 1,  // --upload, or the answer yes
  kUploadNo = 2,   // --no-upload, --baseline, --ministat, or the answer no
};

struct Flags {
  Flags() = default;
  Flags(const Flags&) = default;
  Flags& operator=(const Flags&) = default;
  // Overwrites the password's characters before the text is freed.
  ~Flags();

  int32_t benchmark_kind = 1;  // 1 the AI benchmark, 0 the baseline run
  bool backend = false;
  bool export_csv = false;
  bool export_html = false;
  bool export_json = false;
  bool export_xml = false;
  bool export_text = false;
  bool load = false;
  bool ministat = false;
  bool save = false;
  bool no_banner = false;
  bool help = false;
  bool verbose = false;
  bool workload_list = false;
  bool save_validation = false;
  bool save_visualization = false;
  int32_t upload_mode = kUploadAsk;                // an UploadMode
  int32_t workload_order = kWorkloadOrderForward;  // a WorkloadOrder
  std::string username;
  std::string password;  // never logged
  std::string browser;   // host of the results service
  bool use_https = true;
  std::string argv0;
  std::string channel;  // pipe name in backend mode
  std::string load_path;
  std::string save_path;
  std::string export_csv_path;
  std::string export_html_path;
  std::string export_json_path;
  std::string export_text_path;
  std::string export_xml_path;
  uint32_t iterations = 0;                // 0: the workload's default count
  int32_t workload_gap = -1;              // milliseconds; -1: the default
  int32_t workload_minimum_runtime = -1;  // milliseconds; -1: the default
  int32_t framework_id = -1;              // -1: the default framework
  int32_t backend_id = -1;                // -1: the framework's default backend
  int32_t device_index = -1;              // -1: the default device
  bool ai_list = false;
  bool ai_list_json = false;
  std::string model_path;
  std::set<int32_t> selected_sections;
  std::set<int32_t> selected_workloads;
};

// The program name that the usage text shows. The console points it at its
// first argument; --argv0 points it at Flags::argv0 of the record being
// parsed, which must then outlive every later use. Never null.
extern const char* program_name;

// Parses the arguments into `flags` (see the codes above). `argv` holds
// `argc` texts and a null pointer after them, as a process's vector does.
// getopt_long may reorder its pointers, and the characters of a --password
// value are overwritten once copied, so that the password cannot be read
// from the process list. Options applied before an error stay applied, and
// the problem goes to `error` (when not null; emptied first). Deprecated
// aliases write their warning to the error stream at once.
int parse_flags(Flags* flags, int argc, char** argv, std::string* error = nullptr);

// Writes the usage text, in five word-wrapped blocks, to `out`.
void write_usage(std::ostream& out);
// Writes the usage text to the standard output and ends the process with
// `exit_code`.
[[noreturn]] void print_usage(int exit_code);

// One item of an id list: a single id (first == last) or a range.
struct IdRange {
  int32_t first = 0;
  int32_t last = 0;

  bool operator==(const IdRange&) const = default;
};

// No id list may name more ids than this (counted over its items), so a
// range as wide as int32 cannot exhaust memory when it is expanded.
inline constexpr int64_t kMaxListIds = 10000;

// The items of a comma-separated list of ids and ranges ("1111,1121-1123"),
// trimmed first. Empty when the list is empty, holds a range written
// backwards or with other than two parts ("1-2-3", "5-"), or names more than
// kMaxListIds ids. An item without digits throws as stoi does.
std::vector<IdRange> parse_id_ranges(const std::string& text);
// Adds every id of the ranges to `ids`; a range written backwards adds none.
void insert_id_ranges(const std::vector<IdRange>& ranges, std::set<int32_t>* ids);

}  // namespace tarvo

#endif  // TARVO_CONSOLE_FLAGS_H_

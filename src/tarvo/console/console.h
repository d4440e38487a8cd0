// The console program: its dispatcher and the one-time start-up that the
// desktop program shares.
//
//   int main(int argc, char** argv) { ... return tarvo::console_main(argc, argv); }
//
// console_main loads "tarvo.vlix" (the usage text and the option parser's
// messages are localized), parses the options and runs one mode:
//
//   --backend         the backend of the desktop program (BackendWorker);
//                     nothing is printed but log records
//   --workload-list   the sections and workloads
//   --load FILE       a saved result, printed as text
//   --ai-list[-json]  the frameworks, backends and devices
//   otherwise         a benchmark run
//
// and, with a document, the result steps (result_steps.h): save, exports,
// upload. Exit codes:
//
//    0  --help, --workload-list, a run or load with its document handled
//   -1  an option error (one line says which, before the usage), a file
//       that cannot be loaded, a section or workload id that names none, a
//       framework and backend without a device here, a --model file that
//       cannot be opened, --ai-list and --ai-list-json (they produce no
//       document), an output file that could not be written, a failed
//       upload, a refused or failed backend run
//
// A parse error or --help ends the process inside console_main; an
// exception leaves it for main to report.

#ifndef TARVO_CONSOLE_CONSOLE_H_
#define TARVO_CONSOLE_CONSOLE_H_

#include <iosfwd>
#include <string>
#include <string_view>

#include "base/refcountable.h"

namespace tarvo {

class BenchmarkDocument;
struct Flags;

// The dispatcher described above; returns the process's exit code.
int console_main(int argc, char** argv);

// Once per process: starts the process clock, sets the minimum log level (0
// with --verbose, else 2) and loads both archives. Throws when an archive
// cannot be loaded, and a later call then tries again.
void initialize(const Flags& flags);

// Writes "Orvalis AI 1.8.0 : <web page>" and a blank line to the standard
// output, once per process.
void print_banner();

// The sections and their workloads, one section header each with the
// workloads indented under it and a blank line after it.
void write_workload_list(std::ostream& out);

// The run step: the catalogue listings (null, no document) or a benchmark
// run over the selected sections and workloads, printed as it goes by the
// console delegate (--ministat: the bare rates).
[[nodiscard]] base::ScopedRef<BenchmarkDocument> run_console_benchmark(const Flags& flags);

// The text of an escaped exception as the user reads it: a failed check's
// text ("src/x.cc:12 <condition> check failed") without its source
// location, which the check's ERROR record already holds; any other text as
// it is.
std::string exception_text(std::string_view what);

}  // namespace tarvo

#endif  // TARVO_CONSOLE_CONSOLE_H_

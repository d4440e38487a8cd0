// The console program's steps around a result document, after a run or a
// load, in this order: save (--save), the exports (--export-csv, -html,
// -json, -xml, -text, in that order), then the upload step.
//
// Output files are written whole or not at all (base::write_output_file):
// a file that cannot be written, a full disk included, prints
// "console_error_write" with the path on the error stream and leaves any
// earlier file as it was; the remaining steps still run, and the step
// reports the failure so that the program's exit code can say so.
//
// The upload step asks "console_upload_prompt" on the standard output until
// it reads y, yes, n or no (any letter case) from the standard input; the
// end of the input answers no. --upload, --no-upload, --ministat and
// --baseline decide without asking.

#ifndef TARVO_CONSOLE_RESULT_STEPS_H_
#define TARVO_CONSOLE_RESULT_STEPS_H_

#include <iosfwd>
#include <string>

#include "base/refcountable.h"

namespace tarvo {

class BenchmarkDocument;
struct Flags;

// The --load step: the document of the JSON file at Flags::load_path, its
// plain-text report printed (word-wrapped) on `out`. Null when there is
// none, after "console_error_open" with the path and the system's reason
// on `err` for a file that cannot be opened or read, "console_error_format"
// with the path for one that is not a result document.
[[nodiscard]] base::ScopedRef<BenchmarkDocument> load_document(const Flags& flags, std::ostream& out,
                                                               std::ostream& err);

// Writes the text and one line break to `path`. False, after
// "console_error_write" with the path on `err`, when that failed.
[[nodiscard]] bool write_text_file(const std::string& text, const std::string& path, std::ostream& err);

// The --save step: the document's JSON text to Flags::save_path. False
// after the error text when the file could not be written.
[[nodiscard]] bool save_document(const BenchmarkDocument& document, const Flags& flags, std::ostream& err);

// The export steps that Flags selects, each from the document as it is now.
// False when any of them failed; every selected export is still tried.
[[nodiscard]] bool export_document(const BenchmarkDocument& document, const Flags& flags, std::ostream& err);

// The upload step. With Flags::upload_mode 0 asks on `out` and reads the
// answer from `in`, storing 1 (yes) or 2 (no, or the end of the input) in
// the flags. Unless the mode is then 1 nothing more happens. Otherwise the
// document goes to the results service (--browser, --username,
// --password, --use-http) and the result's addresses, or
// "console_upload_failed" and the reason, are printed on `out`. False only
// when an upload was tried and failed.
[[nodiscard]] bool upload_document(BenchmarkDocument& document, Flags& flags, std::istream& in,
                                   std::ostream& out);

}  // namespace tarvo

#endif  // TARVO_CONSOLE_RESULT_STEPS_H_

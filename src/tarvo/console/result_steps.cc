/*
 * Carries out the console's steps on a result document: loading a stored one and printing its text
 * report, writing the save and export files, and the upload with its yes/no prompt. Every output
 * file goes through write_text_file, which logs the system's reason, prints a localized message
 * with the path and returns false, leaving the caller free to go on with the remaining steps.
 * upload_document writes the asked answer back into the flags, so a later call with the same Flags
 * does not ask again.
 */
#include "tarvo/console/result_steps.h"

#include <istream>
#include <ostream>
#include <string>
#include <system_error>

#include "base/logging.h"
#include "base/output_file.h"
#include "base/refcountable.h"
#include "base/string_table.h"
#include "base/string_util.h"
#include "tarvo/console/console_writer.h"
#include "tarvo/console/flags.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/result_uploader.h"
#include "tarvo/tarvo_browser_delegate.h"

namespace tarvo {
namespace {

// Asks until the answer is understood; the end of the input answers no.
UploadMode ask_upload(std::istream& in, std::ostream& out) {
  // Loops until an answer is understood; only the end of the input ends the loop without one.
  for (;;) {
    {
      ConsoleWriter prompt(out);
      prompt << base::StringTable::instance().format("console_upload_prompt");
    }
    // Flushed so that the prompt is visible before getline blocks for an answer.
    out.flush();
    std::string answer;
    if (!std::getline(in, answer)) {
      // Nobody is there to answer: end the prompt's line and go on.
      out << "\n";
      return kUploadNo;
    }
    // Letter case is folded but spaces are not trimmed, so " n" is not understood and the question
    // is asked again.
    answer = base::to_lower(answer);
    if (answer == "y" || answer == "yes") return kUploadYes;
    if (answer == "n" || answer == "no") return kUploadNo;
  }
}

}  // namespace

base::ScopedRef<BenchmarkDocument> load_document(const Flags& flags, std::ostream& out, std::ostream& err) {
  int read_error = 0;
  base::ScopedRef<BenchmarkDocument> document = BenchmarkDocument::load(flags.load_path, &read_error);
  if (!document) {
    base::StringTable& texts = base::StringTable::instance();
    ConsoleWriter error(err);
    // Nonzero only when the file could not be opened or read. A file over the size limit, or one
    // that is not a result document, leaves it 0 and gets the format message instead.
    if (read_error != 0) {
      // Missing or unreadable: the system's reason, not a parser's.
      error << texts.format("console_error_open", flags.load_path,
                            std::generic_category().message(read_error))
            << "\n";
    } else {
      error << texts.format("console_error_format", flags.load_path) << "\n";
    }
    return nullptr;
  }
  {
    ConsoleWriter report(out);
    // The report is printed only for a document that loaded; every failure above returns null
    // after its message.
    report << document->text();
  }
  return document;
}

bool write_text_file(const std::string& text, const std::string& path, std::ostream& err) {
  int error = 0;
  // The text gets one line break appended. On failure `error` holds an errno value, turned into
  // words below.
  if (base::write_output_file(path, text + "\n", &error)) return true;
  // The system's reason goes only to the log; the console message names just the path.
  LOG(ERROR) << "Unable to write " << path << ": " << std::generic_category().message(error);
  ConsoleWriter message(err);
  message << base::StringTable::instance().format("console_error_write", path) << "\n";
  return false;
}

bool save_document(const BenchmarkDocument& document, const Flags& flags, std::ostream& err) {
  return write_text_file(document.json(), flags.save_path, err);
}

bool export_document(const BenchmarkDocument& document, const Flags& flags, std::ostream& err) {
  bool ok = true;
  // `&=` instead of `&&` so that one failed export does not skip the ones after it. Each form is
  // built afresh from the document by its own call.
  if (flags.export_csv) ok &= write_text_file(document.csv(), flags.export_csv_path, err);
  if (flags.export_html) ok &= write_text_file(document.html(), flags.export_html_path, err);
  if (flags.export_json) ok &= write_text_file(document.json(), flags.export_json_path, err);
  if (flags.export_xml) ok &= write_text_file(document.xml(), flags.export_xml_path, err);
  if (flags.export_text) ok &= write_text_file(document.text(), flags.export_text_path, err);
  return ok;
}

bool upload_document(BenchmarkDocument& document, Flags& flags, std::istream& in, std::ostream& out) {
  // The asked answer replaces kUploadAsk in the caller's flags.
  if (flags.upload_mode == kUploadAsk) flags.upload_mode = ask_upload(in, out);
  // No, whether asked or set, returns true; only an upload that was tried can make this step fail.
  if (flags.upload_mode != kUploadYes) return true;

  base::StringTable& texts = base::StringTable::instance();
  {
    ConsoleWriter progress(out);
    progress << "\n" << texts.format("console_upload_progress") << "\n";
  }
  // Flushed so that the progress line is on screen while the upload runs.
  out.flush();

  ResultUploader uploader(TarvoBrowserDelegate::instance());
  // An empty flag keeps the uploader's own setting for that value.
  if (!flags.browser.empty()) uploader.set_host(flags.browser);
  if (!flags.username.empty()) uploader.set_username(flags.username);
  if (!flags.password.empty()) uploader.set_password(flags.password);
  uploader.set_secure(flags.use_https);

  UploadLinks links;
  std::string error;
  // On failure `error` holds the reason, printed after the localized failure text.
  if (!uploader.upload(document, &links, &error)) {
    ConsoleWriter failed(out);
    failed << "\n" << texts.format("console_upload_failed") << " " << error << "\n";
    return false;
  }
  ConsoleWriter success(out);
  // Prints both addresses the service returned, each on its own indented line between empty lines.
  success << "\n"
          << texts.format("console_upload_success_p0") << "\n\n"
          << "  " << links.url << "\n\n"
          << texts.format("console_upload_success_p1") << "\n\n"
          << "  " << links.claim_url << "\n\n";
  return true;
}

}  // namespace tarvo

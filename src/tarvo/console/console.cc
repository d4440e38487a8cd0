#include "tarvo/console/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "base/refcountable.h"
#include "base/string_table.h"
#include "base/timer.h"
#include "base/unique_fd.h"
#include "tarvo/backend/backend_worker.h"
#include "tarvo/benchmark_delegate.h"
#include "tarvo/benchmark_driver.h"
#include "tarvo/benchmark_settings.h"
#include "tarvo/build_info.h"
#include "tarvo/console/console_output_delegate.h"
#include "tarvo/console/console_writer.h"
#include "tarvo/console/flags.h"
#include "tarvo/console/inference_catalogue.h"
#include "tarvo/console/ministat_output_delegate.h"
#include "tarvo/console/result_steps.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/inference/inference_device.h"
#include "tarvo/workload_id.h"

namespace tarvo {
namespace {

constexpr char kProgramArchive[] = "tarvo.vlix";
constexpr char kWorkloadArchive[] = "tarvo-workload.vlix";
constexpr char kWebPage[] = "https://www.orvalis.example/ai";

constexpr int kExitFailure = -1;

// Both flags only ever go from false to true, on the main thread.
bool banner_written = false;
bool initialized = false;

// The console's observer of a run; it lives until the process ends.
BenchmarkDelegate* make_console_delegate(const Flags& flags) {
  static std::unique_ptr<BenchmarkDelegate> delegate;
  if (flags.ministat) {
    delegate = std::make_unique<MinistatOutputDelegate>(std::cout);
  } else {
    // On a terminal the running workload shows until its result line.
    delegate = std::make_unique<ConsoleOutputDelegate>(std::cout, ::isatty(STDOUT_FILENO) == 1);
  }
  return delegate.get();
}

// One error line on the error stream, after what the standard output holds.
void print_error(const std::string& text) {
  std::cout.flush();
  ConsoleWriter error(std::cerr);
  error << text << "\n";
}

// The error line for a chosen section or workload id that names none; empty
// when every one is in the catalogue.
std::string selection_error(const Flags& flags) {
  base::StringTable& texts = base::StringTable::instance();
  for (int section_id : flags.selected_sections) {
    if (!is_valid_section(section_id))
      return texts.format("console_error_section", std::to_string(section_id));
    for (int workload_id : flags.selected_workloads) {
      if (!is_valid_workload(section_id, workload_id))
        return texts.format("console_error_workload", std::to_string(workload_id),
                            std::to_string(section_id));
    }
  }
  return {};
}

// The error line for a framework and backend (as chosen, -1 for the
// defaults) that have no device here; empty when they have one.
std::string inference_error(const Flags& flags) {
  const int32_t framework = flags.framework_id == -1 ? default_framework() : flags.framework_id;
  const int32_t backend = flags.backend_id == -1 ? default_backend(framework) : flags.backend_id;
  if (!available_devices(framework, backend).empty()) return {};
  return base::StringTable::instance().format("console_error_inference", std::to_string(framework),
                                              std::to_string(backend));
}

// The error line for a --model file that cannot be opened, with the
// system's reason; empty without --model or when it opens.
std::string model_error(const Flags& flags) {
  if (flags.model_path.empty()) return {};
  const base::UniqueFd file(::open(flags.model_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.valid()) return {};
  return base::StringTable::instance().format("console_error_open", flags.model_path,
                                              std::generic_category().message(errno));
}

// Save, exports and upload for the document of a run or a load.
int handle_document(BenchmarkDocument& document, Flags& flags, bool loaded) {
  bool written = true;
  if (flags.save) written &= save_document(document, flags, std::cerr);
  written &= export_document(document, flags, std::cerr);
  std::cout.flush();

  if (!loaded || flags.upload_mode == kUploadYes) {
    if (!upload_document(document, flags, std::cin, std::cout)) return kExitFailure;
  }
  // An output file that was not written is a failure the caller must see.
  return written ? 0 : kExitFailure;
}

}  // namespace

int console_main(int argc, char** argv) {
  program_name = argv[0];
  base::AssetManager::instance().load_archive(kProgramArchive);

  Flags flags;
  std::string problem;
  if (parse_flags(&flags, argc, argv, &problem) != 0) {
    print_banner();
    if (!problem.empty()) print_error(base::StringTable::instance().format("console_error_option", problem));
    print_usage(kExitFailure);
  }
  if (flags.help) {
    print_banner();
    print_usage(0);
  }
  initialize(flags);

  if (flags.backend) {
    BackendWorker worker(flags);
    return worker.run();
  }

  if (!flags.no_banner) print_banner();

  if (flags.workload_list) {
    write_workload_list(std::cout);
    std::cout.flush();
    return 0;
  }

  base::ScopedRef<BenchmarkDocument> document =
      flags.load ? load_document(flags, std::cout, std::cerr) : run_console_benchmark(flags);
  if (!document) {
    std::cout.flush();
    return kExitFailure;
  }
  return handle_document(*document, flags, flags.load);
}

std::string exception_text(std::string_view what) {
  constexpr std::string_view kCheckEnd = " check failed";
  const size_t blank = what.find(' ');
  const size_t colon = what.substr(0, blank).rfind(':');
  if (!what.ends_with(kCheckEnd) || blank == std::string_view::npos || colon == std::string_view::npos ||
      colon == 0 || colon + 1 == blank)
    return std::string(what);
  const std::string_view line = what.substr(colon + 1, blank - colon - 1);
  if (line.find_first_not_of("0123456789") != std::string_view::npos) return std::string(what);
  return std::string(what.substr(blank + 1));
}

void initialize(const Flags& flags) {
  if (initialized) return;
  base::process_timer();
  base::set_min_log_level(flags.verbose ? 0 : 2);
  base::AssetManager::instance().load_archive(kProgramArchive);
  base::AssetManager::instance().load_archive(kWorkloadArchive);
  initialized = true;
}

void print_banner() {
  if (banner_written) return;
  {
    ConsoleWriter banner(std::cout);
    banner << BuildInfo::instance().product_version() << " : " << kWebPage << "\n\n";
  }
  banner_written = true;
}

void write_workload_list(std::ostream& out) {
  for (int section_id : section_ids()) {
    if (is_valid_section(section_id)) {
      {
        ConsoleWriter header(out);
        header << base::StringTable::instance().format("document.header.section") << " " << section_id << ": "
               << section_name(section_id) << "\n";
      }
      for (int workload_id : workload_ids(section_id)) {
        ConsoleWriter line(out);
        line << "\t" << workload_id << ": " << workload_name(workload_id) << "\n";
      }
    }
    ConsoleWriter blank(out);
    blank << "\n";
  }
}

base::ScopedRef<BenchmarkDocument> run_console_benchmark(const Flags& flags) {
  // A choice that cannot run is said plainly, before anything runs.
  if (const std::string error = inference_error(flags); !error.empty()) {
    print_error(error);
    return nullptr;
  }
  BenchmarkDelegate* delegate = make_console_delegate(flags);
  // The settings come first, so the listings too need ids that resolve.
  const BenchmarkSettings settings(flags);
  BenchmarkDriver driver(delegate);

  if (flags.ai_list) {
    print_inference_catalogue(std::cout);
    return nullptr;
  }
  if (flags.ai_list_json) {
    std::cout << inference_catalogue_json() << "\n";
    return nullptr;
  }
  for (const std::string& error : {selection_error(flags), model_error(flags)}) {
    if (error.empty()) continue;
    print_error(error);
    return nullptr;
  }
  return driver.run_selected(flags.selected_sections, flags.selected_workloads, settings);
}

}  // namespace tarvo

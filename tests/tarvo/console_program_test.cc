// The console program end to end: the real tarvo_x86_64 beside the real
// archives, as a user runs it.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/gadget/host/cpu_quota.h"
#include "base/gadget/processor/compute_threads.h"
#include "base/gadget/system_metric_node.h"
#include "base/json_value.h"
#include "base/refcountable.h"
#include "base/string_util.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/section_node.h"
#include "tarvo/document/workload_node.h"
#include "testing/pinned_thread.h"
#include "testing/program_run.h"
#include "testing/results_service.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using test_support::ProgramResult;
using test_support::read_file;
using test_support::run_program;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The program name that run_program and run_on_terminal are given; run_on_terminal prefixes
// ORVALIS_BIN_DIR to it.
constexpr char kProgram[] = "tarvo_x86_64";
// Standard output is expected to begin with this text; the help and listing cases also check how
// often it appears, which is once or not at all.
constexpr char kBanner[] = "Orvalis AI 1.8.0 : ";
constexpr int kExitFailure = 255;  // -1 as the shell sees it

// A short real run of the listed workloads: one iteration each, no pause.
std::vector<std::string> short_run(const std::string& workloads, std::vector<std::string> more) {
  // Eight fixed arguments come first: one iteration, no gap and no minimum runtime keep each
  // workload's run short.
  std::vector<std::string> arguments = {
      "--workload", workloads, "--iterations", "1", "--workload-gap", "0", "--workload-minimum-runtime", "0"};
  // The caller's options follow the fixed ones, so short_run("1111", {"--no-upload"}) gives nine
  // arguments ending with --no-upload.
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The options that write every export into `dir`, prefixed `stem`.
std::vector<std::string> every_export(const test_support::TempDir& dir, const std::string& stem) {
  // Five option and path pairs; with stem "run" the files are run.csv, run.html, run.json, run.xml
  // and run.txt, which the load test compares with the "load" stem's files.
  return {"--export-csv",  dir.file(stem + ".csv"),  "--export-html", dir.file(stem + ".html"),
          "--export-json", dir.file(stem + ".json"), "--export-xml",  dir.file(stem + ".xml"),
          "--export-text", dir.file(stem + ".txt")};
}

// Counts the places where part occurs in text.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one character after each match, so matches may overlap: count("aaa", "aa")
  // is 2.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs bin/`program` with its standard output on a pseudo-terminal, as a
// user at a terminal sees it (the terminal writes each "\n" as "\r\n"); its
// error stream goes to a file, its input is empty. Killed after 240 s.
ProgramResult run_on_terminal(const std::string& program, const std::vector<std::string>& arguments) {
  // exit_code and err are filled only after the child has been reaped.
  ProgramResult result;
  int master = -1;
  int slave = -1;
  // The slave end becomes the child's standard output; the parent reads what the child writes from
  // the master end.
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  // Holds the child's stderr file; it lives until the return, after read_file has read it.
  test_support::TempDir files;
  const std::string path = std::string(ORVALIS_BIN_DIR) + "/" + program;
  // posix_spawn takes non-const char pointers; they point into path and arguments, which outlive
  // the spawn.
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // argv must end with a null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // An empty standard input, so a prompt in the child reads end of input at once.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Only standard output goes to the terminal, so only stdout carries the terminal's "\r\n" line
  // ends.
  posix_spawn_file_actions_adddup2(&actions, slave, STDOUT_FILENO);
  // The error stream is truncated and written to a file readable only by its owner.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, files.file("stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The child drops its inherited copies of both ends, so when it exits no slave descriptor is
  // left open in it.
  posix_spawn_file_actions_addclose(&actions, master);
  posix_spawn_file_actions_addclose(&actions, slave);
  pid_t pid = 0;
  // posix_spawn returns an error number rather than setting errno; environ passes this process's
  // environment on unchanged.
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent then closes its own slave copy; if it stayed open, the reads below would never see
  // the end of the terminal and would run until the deadline.
  posix_spawn_file_actions_destroy(&actions);
  ::close(slave);
  // On failure the master is closed before throwing, so no descriptor leaks; no child exists to
  // reap.
  if (spawned != 0) {
    ::close(master);
    throw std::runtime_error("cannot start " + path);
  }
  // The terminal's side reads until the program's side is closed (EIO).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  char buffer[4096];
  // The loop ends on a poll error, the deadline, or a read that returns 0 or fails.
  for (;;) {
    // A fresh pollfd each pass, so revents starts at 0.
    pollfd ready = {master, POLLIN, 0};
    // Waits at most 100 ms; an interrupted poll is not an error and leaves revents 0, so the loop
    // goes on.
    if (::poll(&ready, 1, 100) < 0 && errno != EINTR) break;
    // A killed child is still reaped below; its exit code becomes 128 + 9 = 137.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    // Nothing to read within 100 ms.
    if (ready.revents == 0) continue;
    // POLLHUP also makes revents nonzero, so a closed terminal reaches this read.
    const ssize_t n = ::read(master, buffer, sizeof(buffer));
    // Once every slave descriptor is closed the read fails (EIO) or returns 0, which ends the
    // loop.
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  ::close(master);
  int status = 0;
  // waitpid is retried while a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal's death is reported as a shell does: SIGKILL (9) gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read only after the child has exited, so the file is complete.
  result.err = read_file(files.file("stderr"));
  return result;
}

// Each case gives the arguments, the exit code, whether the banner appears (once, at the start),
// and a piece the output must contain.
TEST(ConsoleProgramTest, HelpOptionErrorsAndListings) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    bool banner;
    std::string out_part;
  };
  // --help still prints usage but fails when an unknown option follows; an open range "12-" is
  // rejected; --ai-list-json prints no banner, so its output can be parsed as JSON below.
  const Case cases[] = {
      {{"--help"}, 0, true, "Usage: "},
      {{"--help", "--no-such-option"}, kExitFailure, true, "Usage: "},
      {{"--workload", "12-"}, kExitFailure, true, "Usage: "},
      {{"--workload-list"}, 0, true, "Section 1: AI\n\t1111: Image Classification (SP)\n"},
      {{"--ai-list"}, kExitFailure, true, "ONNX"},
      {{"--ai-list-json"}, kExitFailure, false, "{"},
  };
  for (const Case& c : cases) {
    // The trace names the case by its first argument.
    SCOPED_TRACE(c.arguments.front());
    const ProgramResult result = run_program(kProgram, c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    // Exactly once with a banner and never without, so no second banner follows.
    EXPECT_EQ(count(result.out, kBanner), c.banner ? 1u : 0u);
    if (c.banner) {
      EXPECT_THAT(result.out, StartsWith(kBanner));
    }
    EXPECT_THAT(result.out, HasSubstr(c.out_part));
  }

  const ProgramResult list = run_program(kProgram, {"--workload-list"});
  // Thirty tabs, one before each workload line in the "\t1111: ..." form.
  EXPECT_EQ(count(list.out, "\t"), 30u);
  // The listing ends with workload 1223 and a blank line.
  EXPECT_THAT(list.out, EndsWith("\t1223: Machine Translation (Q)\n\n"));

  const ProgramResult json = run_program(kProgram, {"--ai-list-json"});
  // The whole output, with no banner, must parse as JSON.
  EXPECT_NO_THROW(base::JSONValue::parse_text(json.out)) << json.out;
}

// Each bad option gives exit 255, exactly one line on stderr, and the banner and usage on stdout.
TEST(ConsoleProgramTest, AnOptionErrorSaysWhichOptionAndWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  // The cases cover an unknown option, a device out of range, a negative value, a non-number and a
  // word outside a fixed choice.
  const Case cases[] = {
      {{"--bogus"}, "Error: --bogus is not an option.\n"},
      {{"--ai-device", "7"}, "Error: --ai-device 7: no such device; --ai-list shows the devices.\n"},
      {{"--workload-gap", "-5"}, "Error: --workload-gap -5: the value must not be negative.\n"},
      {{"--workload-gap", "soon"}, "Error: --workload-gap \"soon\" is not a number.\n"},
      {{"--workload-order", "sideways"},
       "Error: --workload-order \"sideways\" is not one of: forward, reverse, random.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const ProgramResult result = run_program(kProgram, c.arguments);
    EXPECT_EQ(result.exit_code, kExitFailure);
    EXPECT_EQ(result.err, c.line);  // the one line, and no exception text
    EXPECT_THAT(result.out, StartsWith(kBanner));
    EXPECT_THAT(result.out, HasSubstr("Usage: "));
  }
}

// Options that parse but name nothing: exit 255, one error line, and standard output holding only
// the banner, one link line and a blank line.
TEST(ConsoleProgramTest, AChoiceThatNamesNothingRunsNothing) {
  test_support::TempDir dir;
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  // "1111,1119" fails on 1119 although 1111 exists; with only --ai-backend given the error names
  // framework 3, and with only --ai-framework given it names backend 1.
  const Case cases[] = {
      {{"--workload", "9999"}, "Error: section 1 has no workload 9999; --workload-list shows them.\n"},
      {{"--workload", "1111,1119"}, "Error: section 1 has no workload 1119; --workload-list shows them.\n"},
      {{"--section", "5"}, "Error: there is no section 5; --workload-list shows the sections.\n"},
      {{"--ai-framework", "7"}, "Error: framework 7, backend 1: no device here; --ai-list shows them.\n"},
      {{"--ai-backend", "9", "--workload", "1111"},
       "Error: framework 3, backend 9: no device here; --ai-list shows them.\n"},
      {{"--model", dir.file("missing.onnx"), "--workload", "1111"},
       "Error: cannot open \"" + dir.file("missing.onnx") + "\": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // The trace names the case by its second argument, the value.
    SCOPED_TRACE(c.arguments[1]);
    const ProgramResult result = run_program(kProgram, c.arguments);
    EXPECT_EQ(result.exit_code, kExitFailure);
    // Word-wrapped as all console text is: a long path may break the line.
    EXPECT_EQ(base::replace_all(result.err, " \n", " "), c.line);
    // The banner alone: no system information, no scores, no upload prompt.
    EXPECT_EQ(result.out, std::string(kBanner) + "https://www.orvalis.example/ai\n\n");
  }
}

TEST(ConsoleProgramTest, AFailedCheckIsShownWithoutItsSourceLocation) {
  // A directory opens, but is no model: the interpreter's check fails.
  test_support::TempDir dir;
  // A directory passed as the model opens but is no model.
  const ProgramResult result =
      run_program(kProgram, short_run("1111", {"--model", dir.path(), "--no-upload"}));
  EXPECT_EQ(result.exit_code, kExitFailure);
  // The last line starting "Error: "; the +1 skips the newline, and if no such line exists, npos +
  // 1 wraps to 0 and the search starts at the text's start.
  const size_t start = result.err.rfind("\nError: ") + 1;
  // If no newline follows, find returns npos and substr takes the rest of the text.
  const std::string last_line = result.err.substr(start, result.err.find('\n', start) - start);
  EXPECT_THAT(last_line, StartsWith("Error: ort_->CreateSession("));
  // The shown error must not carry a "file.cc:" location; the log record above it does.
  EXPECT_THAT(last_line, Not(HasSubstr(".cc:")));
  // The log record keeps the location.
  EXPECT_THAT(result.err, HasSubstr("onnx_interpreter.cc:"));
}

TEST(ConsoleProgramTest, MissingProgramArchiveStillSaysWhy) {
  // A copy of the program without its archives beside it.
  test_support::TempDir dir;
  // A copy of the binary in an empty directory, with only the ONNX Runtime library linked beside
  // it, so the archive is the one thing missing.
  const std::string copy = dir.file("tarvo_x86_64");
  std::filesystem::copy_file(std::string(ORVALIS_BIN_DIR) + "/tarvo_x86_64", copy);
  std::filesystem::create_symlink(std::string(ORVALIS_BIN_DIR) + "/libonnxruntime.so.1",
                                  dir.file("libonnxruntime.so.1"));
  // ChildProgram runs the copy by its full path and wait() returns its result.
  const ProgramResult result = test_support::ChildProgram(copy, {"--workload-list"}).wait();
  EXPECT_EQ(result.exit_code, kExitFailure);
  EXPECT_THAT(result.err, HasSubstr("Unable to open archive \"tarvo.vlix\"\n"));
}

// One real run saved with every export, then loaded again: the document is
// genuine with real scores, and the load reproduces it in every form.
class ConsoleRunTest : public ::testing::Test {
 protected:
  // Runs once for the three tests below, which only read the run's output and files, so their
  // order does not matter.
  static void SetUpTestSuite() {
    // Heap-held statics, freed in TearDownTestSuite.
    dir_ = new test_support::TempDir;
    // Three workloads, 1111 to 1113; --verbose puts the intra-op thread lines on stderr.
    std::vector<std::string> arguments =
        short_run("1111-1113", {"--no-upload", "--verbose", "--save", dir_->file("r.json")});
    for (const std::string& argument : every_export(*dir_, "run")) arguments.push_back(argument);
    // On two CPUs, as under `taskset -c 0,1`, where the machine has them:
    // the program inherits the mask.
    test_support::PinnedThread pinned(2);
    // Read while pinned is alive, so it counts the CPUs of the mask the spawned program inherits;
    // the pin lasts until this function returns.
    affinity_cpus_ = gadget::affinity_cpu_count();
    run_ = new ProgramResult(run_program(kProgram, arguments));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete dir_;
  }

  // The temporary directory holding r.json and every run and load export.
  static test_support::TempDir* dir_;
  // The one run's result, shared by the tests.
  static ProgramResult* run_;
  // The CPU count of the affinity mask the run inherited.
  static int affinity_cpus_;  // the run's
};

test_support::TempDir* ConsoleRunTest::dir_ = nullptr;
ProgramResult* ConsoleRunTest::run_ = nullptr;
int ConsoleRunTest::affinity_cpus_ = 0;

TEST_F(ConsoleRunTest, ARunMakesAGenuineDocumentWithRealScores) {
  // Later checks read files the run wrote, so a failed run stops the test here.
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  EXPECT_THAT(run_->out, StartsWith(kBanner));
  EXPECT_THAT(run_->out, HasSubstr("Image Classification (SP)"));
  EXPECT_THAT(run_->out, Not(HasSubstr("Upload this result")));
  // Not a terminal: the result lines alone, no running line.
  EXPECT_THAT(run_->out, Not(HasSubstr("(SP) ...")));

  // Loads the document saved with --save.
  base::ScopedRef<BenchmarkDocument> document(BenchmarkDocument::load(dir_->file("r.json")));
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->genuine());
  EXPECT_GT(document->f32_score(), 0);
  ASSERT_EQ(document->sections().size(), 1u);
  const auto& workloads = static_cast<const SectionNode*>(document->sections()[0])->workloads();
  ASSERT_EQ(workloads.size(), 3u);
  for (size_t i = 0; i < workloads.size(); ++i) {
    const auto* node = static_cast<const WorkloadNode*>(workloads[i]);
    SCOPED_TRACE(node->id());
    // Workloads keep the order of the range: 1111, 1112, 1113.
    EXPECT_EQ(node->id(), static_cast<int32_t>(1111 + i));
    EXPECT_GT(node->score(), 0);
    ASSERT_FALSE(node->accuracy().empty());
    EXPECT_GT(node->accuracy()[0], 0.0);
  }
  // Each workload's session ran one intra-op thread per physical core the
  // run could use (two CPUs at most), and its record says so beside the
  // machine's physical cores, the count the document's system metric 13
  // holds.
  const auto* cores = static_cast<const gadget::SystemMetricNode*>(document->find_metric(13));
  ASSERT_NE(cores, nullptr);
  EXPECT_GE(cores->ivalue(), 1);
  // Recomputes the run's thread choice from the same inputs: the document's core count, the pinned
  // CPU count and the CPU quota read here.
  const gadget::ComputeThreads threads = gadget::choose_compute_threads(
      static_cast<int>(cores->ivalue()), affinity_cpus_, gadget::read_cpu_quota());
  // The pin to two CPUs caps the count at two.
  EXPECT_LE(threads.count, 2);
  // One line per workload, three in all, each ending "\r\n".
  EXPECT_EQ(count(run_->err, "ONNX Runtime intra-op threads " + std::to_string(threads.count) + " (" +
                                 threads.reason() + ")\r\n"),
            3u)
      << run_->err;

  // Every export is written whole, one line break after its form.
  for (const char* extension : {".csv", ".html", ".json", ".xml", ".txt"}) {
    SCOPED_TRACE(extension);
    const std::string text = read_file(dir_->file(std::string("run") + extension));
    // More than 100 bytes and a final newline show each file was written whole.
    EXPECT_GT(text.size(), 100u);
    EXPECT_THAT(text, EndsWith("\n"));
  }
}

TEST_F(ConsoleRunTest, LoadPrintsTheReportAndExportsEveryForm) {
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  // Loads the saved run and writes every export again under stem "load".
  std::vector<std::string> arguments = {"--load", dir_->file("r.json")};
  for (const std::string& argument : every_export(*dir_, "load")) arguments.push_back(argument);
  const ProgramResult load = run_program(kProgram, arguments);
  ASSERT_EQ(load.exit_code, 0) << load.err;
  EXPECT_THAT(load.out, StartsWith(kBanner));
  EXPECT_THAT(load.out, HasSubstr("Image Classification (SP)"));
  // The report ends with the run's own summary: the three precision scores
  // the console printed when the run ended.
  const std::string summary = run_->out.substr(run_->out.rfind("Benchmark Summary\n"));
  // The loaded report must end with exactly the summary the run printed, from its last "Benchmark
  // Summary" line on.
  EXPECT_THAT(load.out, EndsWith(summary));
  EXPECT_THAT(summary, HasSubstr("  Single Precision Score  "));
  EXPECT_THAT(load.out, Not(HasSubstr("AI Score")));
  EXPECT_THAT(load.out, Not(HasSubstr("Upload this result")));  // a loaded document uploads only when asked
  // These four forms must match the run's exports byte for byte; the HTML export is only checked
  // for a workload name below.
  for (const char* extension : {".csv", ".json", ".xml", ".txt"}) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(read_file(dir_->file(std::string("load") + extension)),
              read_file(dir_->file(std::string("run") + extension)));
  }
  EXPECT_THAT(read_file(dir_->file("load.html")), HasSubstr("Image Classification (SP)"));
}

TEST_F(ConsoleRunTest, UploadOfTheSavedDocument) {
  ASSERT_EQ(run_->exit_code, 0) << run_->err;
  // Arguments shared by both uploads; --use-http makes the program talk plain HTTP to the local
  // service.
  const std::vector<std::string> load = {"--load", dir_->file("r.json"), "--upload", "--use-http"};

  // A service whose one reply carries id 42 and key 7; the program builds the result link and the
  // claim link from them.
  test_support::ResultsService service({test_support::ServiceReply(200, R"({"id":42,"key":7})")});
  std::vector<std::string> arguments = load;
  // --browser points the upload at the local service.
  arguments.insert(arguments.end(), {"--browser", service.host()});
  const ProgramResult uploaded = run_program(kProgram, arguments);
  EXPECT_EQ(uploaded.exit_code, 0) << uploaded.err;
  EXPECT_THAT(uploaded.out, HasSubstr("http://" + service.host() + "/ai/v1/42"));
  EXPECT_THAT(uploaded.out, HasSubstr("/ai/v1/42/claim?key=7"));
  // The first request must have arrived and carry the document's score.
  ASSERT_TRUE(service.received(0));
  EXPECT_THAT(service.request(0).body, HasSubstr(R"("score")"));

  // A server error reply makes the upload fail with exit 255.
  test_support::ResultsService failing({test_support::ServiceReply(500, "down")});
  arguments = load;
  arguments.insert(arguments.end(), {"--browser", failing.host()});
  const ProgramResult failed = run_program(kProgram, arguments);
  EXPECT_EQ(failed.exit_code, kExitFailure);
  EXPECT_THAT(failed.out, HasSubstr("The upload failed:"));
}

TEST(ConsoleProgramTest, LoadOfAMissingOrCorruptFileFails) {
  test_support::TempDir dir;
  // Missing or unreadable: the system's reason, and no parser's record.
  struct {
    std::string path;
    std::string reason;
  } unreadable[] = {{dir.file("missing.json"), "No such file or directory"}, {dir.path(), "Is a directory"}};
  for (const auto& c : unreadable) {
    SCOPED_TRACE(c.path);
    const ProgramResult result = run_program(kProgram, {"--load", c.path});
    EXPECT_EQ(result.exit_code, kExitFailure);
    // Word wrap may break a long path, so " \n" is joined back to " " before comparing.
    EXPECT_EQ(base::replace_all(result.err, " \n", " "),
              "Error: cannot open \"" + c.path + "\": " + c.reason + "\n");
  }
  // Damaged: the parser's record says where, then the document error.
  const std::string corrupt = dir.write("corrupt.json", "{\"version\": ");
  // Truncated JSON: the parser's record comes first, then the document error as the last line.
  const ProgramResult result = run_program(kProgram, {"--load", corrupt});
  EXPECT_EQ(result.exit_code, kExitFailure);
  EXPECT_THAT(result.err, HasSubstr("json_loads()"));
  EXPECT_THAT(result.err, EndsWith("Unable to read a result document from \"" + corrupt + "\".\n"));
}

TEST(ConsoleProgramTest, FailedSaveIsReportedAndKeepsTheEarlierFile) {
  test_support::TempDir dir;
  // A file written beforehand, which must still read "earlier" after the run.
  const std::string json = dir.write("earlier.json", "earlier");
  // Writing to /dev/full fails for lack of space; the JSON export's directory does not exist.
  const ProgramResult result = run_program(
      kProgram, short_run("1111", {"--no-upload", "--save", "/dev/full", "--export-json",
                                   dir.file("missing/x.json"), "--export-text", dir.file("r.txt")}));
  EXPECT_EQ(result.exit_code, kExitFailure);
  EXPECT_THAT(result.err, HasSubstr("Unable to write \"/dev/full\"."));
  EXPECT_THAT(result.err, HasSubstr("Unable to write \"" + dir.file("missing/x.json") + "\"."));
  // The steps after a failure still run.
  EXPECT_THAT(read_file(dir.file("r.txt")), HasSubstr("Image Classification (SP)"));
  EXPECT_EQ(read_file(json), "earlier");
}

TEST(ConsoleProgramTest, UploadPromptAsksAgainAndTheEndOfInputAnswersNo) {
  const std::vector<std::string> arguments = short_run("1111", {});
  // The third argument is standard input: "maybe", then " yes" with a leading space, then end of
  // input.
  const ProgramResult result = run_program(kProgram, arguments, "maybe\n yes\n");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Neither line is taken as an answer, so the prompt is shown three times, and end of input
  // answers no.
  EXPECT_EQ(count(result.out, "Upload this result to the Orvalis AI results browser? [y/n] "), 3u);
  EXPECT_THAT(result.out, Not(HasSubstr("Uploading")));
}

TEST(ConsoleProgramTest, OnATerminalTheRunningWorkloadShowsUntilItsResult) {
  // Standard output is a pseudo-terminal here, so the running line shows before each result.
  const ProgramResult result = run_on_terminal(kProgram, short_run("1111-1112", {"--no-upload"}));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The name at once, then the result line over it from the line's start.
  EXPECT_THAT(result.out, HasSubstr("\r\n  Image Classification (SP) ...\r  Image Classification (SP)  "));
  EXPECT_THAT(result.out, HasSubstr("\r\n  Image Classification (HP) ...\r  Image Classification (HP)  "));
  // One running line for each of the two workloads.
  EXPECT_EQ(count(result.out, " ..."), 2u);
}

TEST(ConsoleProgramTest, AnInterruptedRunWritesNothing) {
  test_support::TempDir dir;
  // A thousand iterations keep the run going long enough to interrupt it.
  test_support::ChildProgram program(
      kProgram, {"--workload", "1111", "--iterations", "1000", "--no-upload", "--save", dir.file("r.json")});
  // Wait for the run to begin: the system information follows the banner.
  for (int i = 0; i < 3000 && program.out_so_far().size() < 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Sent once at least 200 bytes have been printed, or after about 30 s.
  program.signal(SIGINT);
  const ProgramResult result = program.wait();
  // Death by SIGINT, reported as 128 + 2 = 130.
  EXPECT_EQ(result.exit_code, 128 + SIGINT);
  // The document is not saved when the run is interrupted.
  EXPECT_FALSE(std::filesystem::exists(dir.file("r.json")));
}

}  // namespace
}  // namespace tarvo

// Backend mode end to end: a test server holds the pipe as the desktop
// program does and starts the real tarvo_x86_64 with --backend as its
// client.

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ipc/channel.h"
#include "base/refcountable.h"
#include "tarvo/backend/backend_message.h"
#include "tarvo/document/benchmark_document.h"
#include "tarvo/document/section_node.h"
#include "testing/ipc_channel.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace tarvo {
namespace {

using test_support::ChildProgram;
using test_support::LoopThread;
using test_support::ProgramResult;
using test_support::RecordingListener;

constexpr int kExitFailure = 255;  // -1 as the shell sees it

// The desktop program's command line for a short run over `pipe`.
std::vector<std::string> backend_arguments(const std::string& pipe, const std::string& kind = "--ai") {
  return {"--backend", kind, "--iterations", "1", "--workload-gap", "0", "--workload-minimum-runtime", "0",
          "--channel", pipe};
}

// The message types of the frames, reference-timer frames left out.
std::vector<int32_t> types_of(const test_support::Frames& frames) {
  std::vector<int32_t> types;
  for (const auto& frame : frames)
    if (frame.first != kReferenceTimerStartMessage && frame.first != kReferenceTimerStopMessage)
      types.push_back(frame.first);
  return types;
}

// A server on a pipe in a fresh directory that closes once its client has
// ended its stream.
struct TestServer {
  TestServer() : channel(dir.file("pipe"), true, &events) {
    events.disconnected = [this](int) { channel.close(); };
  }
  test_support::TempDir dir;
  RecordingListener events;
  base::ipc::Channel channel;
};

TEST(BackendProgramTest, AFinishedRunSendsItsEventsThenTheDocumentLast) {
  TestServer server;
  // Messages the backend does not take are ignored, whatever they hold.
  server.events.accepted = [&server] {
    EXPECT_TRUE(server.channel.write(test_support::make_frame(kProgressMessage, "junk")));
    EXPECT_TRUE(server.channel.write(test_support::make_frame(77, std::string(100, '\xff'))));
  };
  LoopThread loop(server.channel);
  // Two quick workloads of the default section: the order of the messages is
  // the same for all thirty, and the whole section takes minutes with the
  // sanitizers (scripts/build.sh runs it).
  std::vector<std::string> arguments = backend_arguments(server.channel.name());
  arguments.insert(arguments.end(), {"--workload", "1113,1153"});
  ChildProgram backend("tarvo_x86_64", arguments);
  const ProgramResult result = backend.wait();
  EXPECT_EQ(loop.join(), 0) << loop.error();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(server.events.events, (std::vector<std::string>{"accepted", "disconnected EOF"}));

  std::vector<int32_t> expected = {kProgressMessage, kBenchmarkStartMessage};
  for (int i = 0; i < 2; ++i)
    expected.insert(expected.end(), {kWorkloadStartMessage, kWorkloadFinishMessage, kProgressMessage});
  expected.insert(expected.end(), {kBenchmarkFinishMessage, kBenchmarkDocumentMessage});
  EXPECT_EQ(types_of(server.events.frames), expected);

  ASSERT_FALSE(server.events.frames.empty());
  const auto& last = server.events.frames.back();
  BenchmarkDocumentMessage message;
  ASSERT_TRUE(message.decode(test_support::make_frame(last.first, last.second).get()));
  base::ScopedRef<BenchmarkDocument> document(BenchmarkDocument::from_binary(message.document));
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->genuine());
  ASSERT_EQ(document->sections().size(), 1u);
  EXPECT_EQ(static_cast<const SectionNode*>(document->sections()[0])->workloads().size(), 2u);
}

TEST(BackendProgramTest, ACancelEndsTheRunWithoutADocument) {
  // Sent as soon as the backend connects, so it may well arrive before the
  // run has begun: it is kept until then. The workload running when it is
  // seen ends aborted, and the run ends after it.
  TestServer server;
  server.events.accepted = [&server] {
    EXPECT_TRUE(server.channel.write(test_support::make_frame(kCancelMessage)));
  };
  LoopThread loop(server.channel);
  const ProgramResult result = ChildProgram("tarvo_x86_64", backend_arguments(server.channel.name())).wait();
  EXPECT_EQ(loop.join(), 0) << loop.error();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::vector<int32_t> types = types_of(server.events.frames);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.back(), kBenchmarkFinishMessage);
  EXPECT_EQ(std::count(types.begin(), types.end(), kWorkloadStartMessage), 1);
  EXPECT_EQ(std::count(types.begin(), types.end(), kBenchmarkDocumentMessage), 0);
}

TEST(BackendProgramTest, RefusalsAndLostPeers) {
  {
    SCOPED_TRACE("the baseline run is refused and nothing is sent");
    TestServer server;
    LoopThread loop(server.channel);
    const ProgramResult result =
        ChildProgram("tarvo_x86_64", backend_arguments(server.channel.name(), "--baseline")).wait();
    EXPECT_EQ(loop.join(), 0) << loop.error();
    EXPECT_EQ(result.exit_code, kExitFailure);
    EXPECT_TRUE(server.events.frames.empty());
  }
  {
    SCOPED_TRACE("no server holds the pipe");
    test_support::TempDir dir;
    const ProgramResult result = ChildProgram("tarvo_x86_64", backend_arguments(dir.file("none"))).wait();
    EXPECT_EQ(result.exit_code, kExitFailure);
    EXPECT_NE(result.err.find("Unable to connect"), std::string::npos) << result.err;
  }
  {
    SCOPED_TRACE("the server goes away during the run");
    TestServer server;
    server.events.received = [&](const base::ipc::Message* message) {
      if (message->message_type() == kWorkloadStartMessage) server.channel.close();
    };
    LoopThread loop(server.channel);
    const ProgramResult result =
        ChildProgram("tarvo_x86_64", backend_arguments(server.channel.name())).wait();
    EXPECT_EQ(loop.join(), 0) << loop.error();
    EXPECT_EQ(result.exit_code, kExitFailure);
    EXPECT_NE(result.err.find("closed the pipe during the run"), std::string::npos) << result.err;
  }
}

TEST(BackendProgramTest, ABackendOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "running the backend as another user needs root";
  constexpr uid_t kNobody = 65534;
  TestServer server;
  ASSERT_EQ(::chmod(server.dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(server.channel.socket_path().c_str(), 0777), 0);  // so that nobody may connect at all
  LoopThread loop(server.channel);

  const std::string program = std::string(ORVALIS_BIN_DIR) + "/tarvo_x86_64";
  std::vector<std::string> arguments = backend_arguments(server.channel.name());
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(60);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
    ::execv(program.c_str(), argv.data());
    ::_exit(91);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitFailure) << "90: no setuid, 91: no exec";

  // The server never took the other user's backend and still waits for
  // one of its own (here refused for asking for the baseline run).
  ChildProgram own("tarvo_x86_64", backend_arguments(server.channel.name(), "--baseline"));
  EXPECT_EQ(own.wait().exit_code, kExitFailure);
  EXPECT_EQ(loop.join(), 0) << loop.error();
  EXPECT_EQ(server.events.events, (std::vector<std::string>{"accepted", "disconnected EOF"}));
}

TEST(BackendProgramTest, AHostileFrameClosesThePipeWithAnError) {
  // A bare socket in place of a server: it accepts the backend and sends a
  // header that announces a 4 GiB payload.
  test_support::TempDir dir;
  const std::string path = dir.file("pipe");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 1), 0);

  ChildProgram backend("tarvo_x86_64", backend_arguments(path));
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  const unsigned char header[8] = {0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0};
  ASSERT_EQ(::write(peer, header, sizeof(header)), 8);
  const ProgramResult result = backend.wait();
  ::close(peer);
  ::close(listener);
  EXPECT_EQ(result.exit_code, kExitFailure);
  EXPECT_NE(result.err.find("EMSGSIZE"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tarvo

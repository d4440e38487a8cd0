/*
 * Runs Channel servers and clients for real over Unix sockets in temporary directories. Each runs
 * on a LoopThread and records its events in a RecordingListener. The tests cover: frame order
 * across threads, a client with no server, taken and stale socket names, framing from a raw socket
 * peer, sends racing a close, and a listener exception reaching run(). Two root-only tests fork a
 * child as user nobody to check that a peer of another user is refused on either side.
 */
#include "base/ipc/channel.h"

#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/ipc/pipe_name.h"
#include "base/unique_fd.h"
#include "base/uv_error.h"
#include "testing/ipc_channel.h"
#include "testing/temp_dir.h"

namespace base::ipc {
namespace {

using namespace std::string_literals;
using test_support::Frames;
using test_support::LoopThread;
using Listener = test_support::RecordingListener;

// Used as both the user and the group id of forked children.
constexpr uid_t kNobody = 65534;

std::unique_ptr<Message> frame(int32_t type, const std::string& payload = "") {
  return test_support::make_frame(type, payload);
}

sockaddr_un socket_address(const std::string& path) {
  sockaddr_un address;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// A plain socket connected to `path`, as a peer that does not use Channel.
UniqueFd connect_raw(const std::string& path) {
  // The descriptor is returned even if connect fails; EXPECT reports the failure without leaving
  // the function.
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address = socket_address(path);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
  return fd;
}

// A server and a client on one path in a fresh directory, not yet running.
class ChannelPairTest : public testing::Test {
 protected:
  // Members are built in declaration order: the directory and path first, then the listeners, then
  // server and client. They are destroyed in reverse, so the listeners outlive both channels.
  test_support::TempDir dir;
  const std::string path = dir.file("pipe");
  Listener server_events, client_events;
  Channel server{path, true, &server_events};
  Channel client{path, false, &client_events};
};

TEST_F(ChannelPairTest, FramesCrossBothWaysInOrderAndTheLastWriteFollowsEverySend) {
  // 3 << 20 bytes is 3 MiB; the pattern i * 7 % 251 repeats every 251 bytes, so a reordered or
  // dropped read shows up.
  std::string document(3 << 20, '\0');  // large enough to need many reads
  for (size_t i = 0; i < document.size(); ++i) document[i] = static_cast<char>(i * 7 % 251);
  // Handed over before the connection stands: written once it does.
  ASSERT_TRUE(server.send(frame(0)));

  // On the server's type-0 frame the client sends 100 frames from another thread and one from the
  // loop thread, then writes the large document. Because the async wake-up has not run yet,
  // write's flush carries every queued send out first.
  client_events.received = [&](const Message* message) {
    if (message->message_type() != 0) return;
    std::thread sender([&] {
      for (int i = 1; i <= 100; ++i) EXPECT_TRUE(client.send(frame(2, std::to_string(i))));
    });
    sender.join();
    EXPECT_TRUE(client.send(frame(4)));  // from the loop thread too; the wake-up is still pending
    EXPECT_TRUE(client.write(frame(11, document)));
    // The shutdown lets the server read the end of stream, after which it closes.
    client.shutdown();
  };
  server_events.disconnected = [&](int) { server.close(); };
  LoopThread server_loop(server), client_loop(client);
  EXPECT_EQ(client_loop.join(), 0);
  EXPECT_EQ(server_loop.join(), 0);

  Frames expected;
  for (int i = 1; i <= 100; ++i) expected.emplace_back(2, std::to_string(i));
  expected.emplace_back(4, "");
  expected.emplace_back(11, document);
  // Compared with == so that a failure prints only the frame count, not 3 MiB of document.
  EXPECT_TRUE(server_events.frames == expected) << server_events.frames.size() << " frames";
  EXPECT_EQ(client_events.frames, (Frames{{0, ""}}));
  EXPECT_EQ(server_events.events, (std::vector<std::string>{"accepted", "disconnected EOF"}));
  EXPECT_EQ(client_events.events, (std::vector<std::string>{"connected"}));
  // The server stopped listening once its client stood.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ChannelTest, ClientWithoutServerEndsItsLoopWithoutConnecting) {
  test_support::TempDir dir;
  Listener events;
  Channel client(dir.file("nobody"), false, &events);
  // The failed connect closes every handle, so the loop runs down and run() returns 0.
  EXPECT_EQ(client.run(), 0);
  EXPECT_EQ(events.events, (std::vector<std::string>{"disconnected ENOENT"}));
}

TEST(ChannelTest, TakenNameThrowsUnlessOnlyAStaleSocketOfOursHoldsIt) {
  test_support::ScopedTemporaryDirectory temporary;
  Listener events;
  const std::string taken = temporary.dir().file("taken");
  {
    Channel first(taken, true, &events);
    try {
      Channel second(taken, true, &events);
      ADD_FAILURE() << "a second server bound " << taken;
    } catch (const UVException& e) {
      // The second server's bind fails, and its constructor throws after release() has torn down
      // its own handles.
      EXPECT_THAT(e.what(), testing::EndsWith(
                                "uv_pipe_bind(pipe_, name_.c_str()) returned -98 (address already in use)"));
    }
    // A client that never runs is torn down as cleanly.
    Channel client(taken, false, &events);
  }
  // The first server was destroyed with the scope, so its socket file is gone.
  EXPECT_FALSE(std::filesystem::exists(taken)) << "closing a server removes its socket";

  // A socket file whose server died: replaced in the private directory,
  // left alone elsewhere.
  auto leave_stale_socket = [](const std::string& path) {
    // Bound but never listening; when the descriptor closes, the file stays and every connect to
    // it is refused.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address = socket_address(path);
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  };
  // pipe_socket_path puts this name in the private directory, where the server may replace the
  // stale file.
  leave_stale_socket(pipe_socket_path("\\\\.\\pipe\\stale"));
  EXPECT_NO_THROW(Channel("\\\\.\\pipe\\stale", true, &events));

  const std::string public_path = temporary.dir().file("stale");
  leave_stale_socket(public_path);
  // Outside the private directory the stale file is neither probed nor removed, so bind fails.
  EXPECT_THROW(Channel(public_path, true, &events), UVException);
  EXPECT_TRUE(std::filesystem::exists(public_path));
}

TEST(ChannelTest, FramesFromARawPeer) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;  // written one by one, with pauses
    Frames frames;
    std::string last_event;
  };
  // As the cases show, a frame is a 4-byte little-endian payload size, then a 4-byte type, then
  // the payload: the first case carries 4 payload bytes of type 2, split over three writes.
  const Case cases[] = {
      {"a frame in three pieces",
       {"\x04\0\0"s, "\0\x02\0\0\0"s, "\xF4\x01\0\0"s},
       {{2, "\xF4\x01\0\0"s}},
       "disconnected EOF"},
      {"two frames, one without payload, in one write",
       {"\x02\0\0\0\x01\0\0\0bc"s
        "\0\0\0\0\x04\0\0\0"s},
       {{1, "bc"}, {4, ""}},
       "disconnected EOF"},
      {"a partial header, then the end", {"\x04\0\0\0\x02"s}, {}, "disconnected EOF"},
      {"a frame above the size limit",
       {"\xFF\xFF\xFF\xFF\x02\0\0\0"s, "whatever follows"},
       {},
       "disconnected EMSGSIZE"},
  };
  for (const Case& c : cases) {
    test_support::TempDir dir;
    const std::string path = dir.file("pipe");
    Listener events;
    Channel server(path, true, &events);
    // Closing on the end lets the server's loop run down so join() returns.
    events.disconnected = [&](int) { server.close(); };
    LoopThread loop(server);
    {
      // The peer closes when this scope ends, which the server reads as end of stream.
      UniqueFd peer = connect_raw(path);
      for (const std::string& chunk : c.chunks) {
        // A closed server may refuse the rest; SIGPIPE is ignored.
        static_cast<void>(::send(peer.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL));
        // The pauses make it likely that each chunk arrives in a read of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    EXPECT_EQ(loop.join(), 0) << c.what;
    EXPECT_EQ(events.frames, c.frames) << c.what;
    ASSERT_FALSE(events.events.empty()) << c.what;
    EXPECT_EQ(events.events.front(), "accepted") << c.what;
    EXPECT_EQ(events.events.back(), c.last_event) << c.what;
  }
}

TEST_F(ChannelPairTest, SendAfterCloseFreesTheMessageAndTouchesNoHandle) {
  std::atomic<int> sent{0};
  std::atomic<bool> loops_ended{false}, refused{false};
  std::thread sender;
  // A benchmark thread that keeps sending while the peer goes away.
  client_events.connected = [&] {
    sender = std::thread([&] {
      for (;;) {
        // The flag is read before the send: a send that succeeds although both loops had already
        // ended leaves refused false and fails the test.
        bool ended = loops_ended;  // a send after that must be refused
        if (!client.send(frame(2, "progress"))) {
          refused = true;
          break;
        }
        ++sent;
        if (ended) break;
      }
    });
  };
  server_events.received = [&](const Message*) {
    // The server closes on its 50th frame; the client then sees its connection end and closes too.
    if (server_events.frames.size() == 50) server.close();
  };
  client_events.disconnected = [&](int) { client.close(); };
  LoopThread server_loop(server), client_loop(client);
  EXPECT_EQ(server_loop.join(), 0);
  EXPECT_EQ(client_loop.join(), 0);
  loops_ended = true;
  sender.join();

  EXPECT_TRUE(refused);
  EXPECT_EQ(server_events.frames.size(), 50u);
  EXPECT_GE(sent.load(), 50);
  EXPECT_FALSE(client.send(frame(2)));
  EXPECT_FALSE(client.write(frame(11)));
  // The disconnect reason depends on timing (end of stream or a failed write), so only its prefix
  // is checked.
  EXPECT_THAT(client_events.events, testing::ElementsAre("connected", testing::StartsWith("disconnected ")));
}

TEST_F(ChannelPairTest, ListenerExceptionLeavesRunAfterTheLoopHasEnded) {
  server_events.received = [](const Message*) { throw std::runtime_error("unreadable frame"); };
  client_events.connected = [&] { EXPECT_TRUE(client.write(frame(2))); };
  client_events.disconnected = [&](int) { client.close(); };
  LoopThread server_loop(server), client_loop(client);
  // run() rethrows the listener's exception after the loop runs down, so the result is read from
  // error() instead.
  server_loop.join();
  EXPECT_EQ(server_loop.error(), "unreadable frame");
  EXPECT_EQ(client_loop.join(), 0);
  // The server's close after the exception reaches the client as an ordinary end of stream.
  EXPECT_EQ(client_events.events, (std::vector<std::string>{"connected", "disconnected EOF"}));
}

// Runs `body` in a child process as user nobody; returns the child's id.
// The body returns the child's exit code.
template <typename Body>
pid_t fork_as_nobody(Body body) {
  pid_t child = ::fork();
  if (child != 0) return child;
  ::alarm(10);
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
  ::_exit(body());
}

int exit_code(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  // A child killed by a signal reports 128 plus the signal number; -1 means waitpid failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ChannelTest, ClientOfAnotherUserIsClosedAtOnceAndTheServerWaitsForItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a client as another user needs root";
  test_support::TempDir dir;
  // The directory mode lets nobody reach the socket, and the socket mode below lets nobody
  // connect, so only the peer-user check can refuse the intruder.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir.file("pipe");
  Listener server_events, client_events;
  Channel server(path, true, &server_events);
  ASSERT_EQ(::chmod(path.c_str(), 0777), 0);  // so that nobody may connect at all
  server_events.accepted = [&] { server.close(); };
  LoopThread server_loop(server);

  const sockaddr_un address = socket_address(path);
  pid_t intruder = fork_as_nobody([&address] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return 91;
    char byte;
    ssize_t n = ::read(fd, &byte, 1);  // the server's close ends the stream
    // An end of stream and a reset both show that the server closed the connection.
    return n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 92;
  });
  EXPECT_EQ(exit_code(intruder), 0) << "90: no setuid, 91: no connect, 92: not closed";

  // After refusing the intruder the server is still listening, so a client of its own user is
  // accepted.
  Channel client(path, false, &client_events);
  client_events.connected = [&] { client.close(); };
  LoopThread client_loop(client);
  EXPECT_EQ(client_loop.join(), 0);
  EXPECT_EQ(server_loop.join(), 0);
  EXPECT_EQ(server_events.events, (std::vector<std::string>{"accepted"}));
  EXPECT_EQ(client_events.events, (std::vector<std::string>{"connected"}));
}

TEST(ChannelTest, ServerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a server as another user needs root";
  test_support::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string path = dir.file("pipe");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const sockaddr_un address = socket_address(path);
  // The child binds and listens as nobody, then signals readiness over the pipe.
  pid_t impostor = fork_as_nobody([&address, &ready] {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 1) != 0) {
      return 91;
    }
    ::chmod(address.sun_path, 0777);
    if (::write(ready[1], "r", 1) != 1) return 92;
    ::pause();
    return 0;
  });
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the impostor did not listen";
  ::close(ready[0]);

  Listener events;
  Channel client(path, false, &events);
  EXPECT_EQ(client.run(), 0);
  // The client's credential check finds user nobody and reports UV_EACCES.
  EXPECT_EQ(events.events, (std::vector<std::string>{"disconnected EACCES"}));
  ::kill(impostor, SIGKILL);
  // Reaps the killed child so it does not linger as a zombie.
  exit_code(impostor);
}

}  // namespace
}  // namespace base::ipc

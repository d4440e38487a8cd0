// Helpers for tests over real pipes (base::ipc::Channel): a listener that
// records what its channel tells it, and a thread that runs a channel's
// loop.
//
//   test_support::RecordingListener events;
//   base::ipc::Channel server(dir.file("pipe"), true, &events);
//   events.disconnected = [&](int) { server.close(); };
//   test_support::LoopThread loop(server);
//   ... a client talks to it ...
//   EXPECT_EQ(loop.join(), 0);
//   EXPECT_EQ(events.frames, (test_support::Frames{{2, "..."}}));

#ifndef TESTING_IPC_CHANNEL_H_
#define TESTING_IPC_CHANNEL_H_

#include <uv.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/ipc/channel.h"
#include "base/ipc/message.h"

namespace test_support {

// Received frames as (message type, payload bytes).
using Frames = std::vector<std::pair<int32_t, std::string>>;

// A frame of `type` whose payload is `payload` as it stands.
inline std::unique_ptr<base::ipc::Message> make_frame(int32_t type, const std::string& payload = "") {
  auto message = std::make_unique<base::ipc::Message>();
  if (!message->set_message_type(type) || !message->write_bytes(payload.data(), payload.size()))
    return nullptr;
  return message;
}

// Records the calls of its channel (read them after the loop has ended) and
// runs the test's reactions on the loop thread.
class RecordingListener : public base::ipc::ChannelListener {
 public:
  void on_connected() override {
    events.push_back("connected");
    if (connected) connected();
  }
  void on_accepted() override {
    events.push_back("accepted");
    if (accepted) accepted();
  }
  void on_message(const base::ipc::Message* message) override {
    frames.emplace_back(message->message_type(), std::string(message->payload(), message->payload_size()));
    if (received) received(message);
  }
  void on_disconnected(int error) override {
    events.push_back(std::string("disconnected ") + uv_err_name(error));
    if (disconnected) disconnected(error);
  }

  std::function<void()> connected, accepted;
  std::function<void(const base::ipc::Message*)> received;
  std::function<void(int)> disconnected;
  // "connected", "accepted", "disconnected EOF" (libuv's error name)...
  std::vector<std::string> events;
  Frames frames;
};

// Runs a channel's loop on a thread of its own.
class LoopThread {
 public:
  explicit LoopThread(base::ipc::Channel& channel)
      : thread_([this, &channel] {
          try {
            result_ = channel.run();
          } catch (const std::exception& e) {
            error_ = e.what();
          }
        }) {}
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;
  ~LoopThread() {
    if (thread_.joinable()) thread_.join();
  }

  // run's result, once the loop has ended.
  int join() {
    thread_.join();
    return result_;
  }
  // The text of the exception run threw, after join.
  const std::string& error() const { return error_; }

 private:
  int result_ = -2;
  std::string error_;
  std::thread thread_;
};

}  // namespace test_support

#endif  // TESTING_IPC_CHANNEL_H_

// base::ipc::Channel: one connection between two processes over a pipe,
// carrying whole frames (base::ipc::Message) both ways.
//
// Each channel owns a libuv loop of its own; the thread that calls run()
// becomes the loop thread and receives every listener call. The server side
// binds a pipe name (see pipe_name.h) and listens; the client side connects
// to it. The server takes exactly one client, and only one of its own
// effective user (SO_PEERCRED); anyone else is closed at once and the
// server goes on listening. Once its client stands, the server stops
// listening, which also removes the socket file. A client likewise refuses
// a server of another user.
//
// Sending: send() may be called from any thread; write(), shutdown() and
// close() only on the loop thread. Both send() and write() append to one
// queue that the loop thread writes out in order, so a frame written with
// write() follows every frame sent before it, from whatever thread. Frames
// handed over before the connection stands wait in the queue and go out
// once it does. Once the channel is shut down or closed, frames are freed
// unwritten.
//
// Receiving: each whole frame is handed to ChannelListener::on_message as a
// view into the receive buffer. A frame whose header announces a payload
// above Message::kMaxPayloadSize closes the channel with an ERROR record.
//
// Failures: set-up failures throw base::UVException from the constructor. A
// failure inside the loop (a read that cannot start) and any exception that
// a listener call throws close the channel; run() rethrows it once the loop
// has run down. A failed connect, a broken connection and the peer's end of
// stream reach the listener through on_disconnected.
//
// The process ignores SIGPIPE from the first channel on: a write to a peer
// that has gone fails with an error code instead of ending the process.

#ifndef BASE_IPC_CHANNEL_H_
#define BASE_IPC_CHANNEL_H_

#include <uv.h>

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "base/ipc/frame_reader.h"
#include "base/ipc/message.h"

namespace base::ipc {

// What a channel tells its owner, on the loop thread.
class ChannelListener {
 public:
  virtual ~ChannelListener() = default;

  // Client side: connected, reading has started.
  virtual void on_connected() = 0;
  // Server side: the client has connected and passed the user check.
  virtual void on_accepted() = 0;
  // One whole received frame; the message and the bytes it views are valid
  // only during the call.
  virtual void on_message(const Message* message) = 0;
  // The connection could not be made or is over, once a channel: UV_EOF
  // when the peer ended its stream (the channel stays open until the owner
  // shuts it down or closes it); otherwise the libuv error of the failed
  // connect, read or write, UV_EACCES for a server of another user, or
  // UV_EMSGSIZE for a frame above the size limit (the channel is closed then
  // unless only a write failed).
  virtual void on_disconnected(int error) { static_cast<void>(error); }
};

class Channel {
 public:
  // Builds the channel on `name`: the server binds and listens (backlog 1),
  // the client starts connecting, which completes once run() is called.
  // Throws base::UVException when the pipe cannot be set up. The listener is
  // not owned and must outlive the channel.
  Channel(std::string name, bool is_server, ChannelListener* listener);
  // The same on a generated name (generate_pipe_name).
  Channel(bool is_server, ChannelListener* listener);
  // Call after run() has returned. Handles still open are closed here.
  ~Channel();

  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // The pipe name, as the peer process is to be given it.
  const std::string& name() const { return name_; }
  // Where the socket lives (see pipe_name.h).
  const std::string& socket_path() const { return path_; }
  // The channel's loop, for more work of the owner's (a queued job, a child
  // process); such work keeps run() going until it is done.
  uv_loop_t* loop() { return loop_; }

  // Runs the loop on the calling thread until nothing is left on it; returns
  // libuv's result (0 when it ran down). Rethrows the first exception of a
  // listener call or a failed read start, after the loop has run down.
  int run();

  // Any thread: queues the frame and wakes the loop thread, which writes it.
  // The channel takes the message. False when it was freed unwritten: the
  // channel is shut down or closed, the message is a view or lacks its
  // block, or its payload is above the size limit.
  [[nodiscard]] bool send(std::unique_ptr<Message> message);
  // Loop thread: the same, written at once behind everything queued.
  [[nodiscard]] bool write(std::unique_ptr<Message> message);
  // Loop thread: writes out what is queued, shuts the write side down once
  // the writes are done, then closes the channel. Without a connection it
  // closes at once. Returns libuv's result for the shutdown request (the
  // channel is closed either way).
  int shutdown();
  // Loop thread: closes every handle of the channel at once; frames not yet
  // written are freed. Closing twice does nothing.
  void close();

 private:
  // Plain callbacks; each finds its channel in the handle's or request's
  // data pointer.
  static void on_connect(uv_connect_t* request, int status);
  static void on_server_connect(uv_stream_t* server, int status);
  static void on_alloc(uv_handle_t* handle, size_t suggested_size, uv_buf_t* buffer);
  static void on_read(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buffer);
  static void on_async(uv_async_t* async);
  static void on_write(uv_write_t* request, int status);
  static void on_shutdown(uv_shutdown_t* request, int status);
  static void on_handle_closed(uv_handle_t* handle);

  void bind_and_listen();
  // False, with an ERROR record, for a message the channel does not send.
  bool acceptable(const Message* message) const;
  // Writes out the queue when connected; returns the first error of a
  // write that could not be issued (0 when none). Called with mutex_ held.
  int flush_locked();
  // Starts reading the connected stream and tells the listener.
  void start_connection();
  // Reports the end of the connection to the listener, once.
  void disconnected(int error);
  // Calls the listener; an exception it throws is kept for run() and closes
  // the channel.
  template <typename Call>
  void notify(Call call);
  void fail(std::exception_ptr error);
  void close_handle(uv_handle_t* handle);
  // Closes what is open and lets the loop finish the closes (destructor and
  // failed construction).
  void release();

  std::string name_;
  std::string path_;
  bool is_server_;
  ChannelListener* listener_;
  uv_loop_t* loop_ = nullptr;
  uv_pipe_t* pipe_ = nullptr;    // listening pipe (server) or the connection (client)
  uv_async_t* async_ = nullptr;  // wakes the loop thread for queued frames
  uv_pipe_t* stream_ = nullptr;  // the connection: pipe_ on the client, the accepted pipe on the server

  std::mutex mutex_;
  std::deque<std::unique_ptr<Message>> queue_;  // guarded by mutex_
  bool writable_ = true;                        // guarded by mutex_; false once shut down or closed

  // Loop thread only.
  bool connected_ = false;
  bool closed_ = false;
  bool disconnected_ = false;
  int open_handles_ = 0;
  FrameReader reader_;
  std::exception_ptr error_;
};

}  // namespace base::ipc

#endif  // BASE_IPC_CHANNEL_H_

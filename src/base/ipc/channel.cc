/*
 * Implements Channel on one private libuv loop: the constructor creates the loop, an async handle
 * and a pipe, then either binds and listens or starts a connect. Outgoing frames from send() and
 * write() enter one deque under mutex_, and flush_locked turns them into uv_write requests once a
 * connection stands. Each request owns its message until on_write. Incoming bytes go from on_alloc
 * blocks into a FrameReader, and each whole frame is handed to the listener as a view. Every
 * handle is closed through close_handle, and on_handle_closed counts open_handles_ down. release()
 * turns the loop until that count reaches zero, then closes the loop.
 */
#include "base/ipc/channel.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <fmt/format.h>

#include "base/alloc.h"
#include "base/ipc/pipe_name.h"
#include "base/logging.h"
#include "base/posix_util.h"
#include "base/unique_fd.h"
#include "base/uv_error.h"

namespace base::ipc {
namespace {

// A zeroed heap block for a libuv structure; null when the heap is exhausted.
template <typename T>
T* allocate_block() {
  // Zeroing leaves every field of the libuv structure, including data, null until libuv or this
  // file sets it.
  void* block = allocate_memory(sizeof(T));
  if (block) std::memset(block, 0, sizeof(T));
  return static_cast<T*>(block);
}

template <typename T>
T* allocate_block_or_throw() {
  // The throwing form is for the constructor, whose catch block unwinds through release().
  T* block = allocate_block<T>();
  if (!block) throw std::bad_alloc();
  return block;
}

// Deleter that lets on_read return each on_alloc block through free_memory on every exit path.
struct FreeMemory {
  void operator()(void* block) const { free_memory(block); }
};

void ignore_sigpipe() {
  static std::once_flag once;
  // call_once makes the process-wide SIGPIPE change happen once, even when channels are built on
  // several threads at the same time.
  std::call_once(once, [] {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
  });
}

// The effective user of the process at the other end of a connected pipe.
bool peer_user(uv_pipe_t* pipe, uid_t* user) {
  uv_os_fd_t fd;
  // SO_PEERCRED reports the credentials the peer had when it connected; an answer of any other
  // length counts as failure, and callers refuse the peer.
  if (uv_fileno(reinterpret_cast<uv_handle_t*>(pipe), &fd) != 0) return false;
  struct ucred credentials;
  socklen_t length = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof(credentials)) {
    return false;
  }
  *user = credentials.uid;
  return true;
}

// True when `path` is a socket that nobody listens on any more: what a
// server that died without closing leaves behind.
bool is_stale_socket(const std::string& path) {
  struct stat status;
  // lstat does not follow a symlink, so only a real socket file qualifies.
  if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe.valid()) return false;
  sockaddr_un address;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());  // the length was checked with the name
  const int result = retry_on_eintr(
      [&] { return ::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)); });
  // Only a refused connect counts as stale; a connect that succeeds, or fails another way, leaves
  // the file alone.
  return result != 0 && errno == ECONNREFUSED;
}

}  // namespace

Channel::Channel(std::string name, bool is_server, ChannelListener* listener)
    : name_(std::move(name)), is_server_(is_server), listener_(listener) {
  ignore_sigpipe();
  path_ = pipe_socket_path(name_);

  loop_ = allocate_block_or_throw<uv_loop_t>();
  if (int error = uv_loop_init(loop_); error < 0) {
    // No handle exists yet, so the block is freed here and release() is not needed.
    free_memory(std::exchange(loop_, nullptr));
    throw UVException("uv_loop_init(loop_)", error, __FILE__, __LINE__);
  }
  try {
    async_ = allocate_block_or_throw<uv_async_t>();
    if (int error = uv_async_init(loop_, async_, on_async); error < 0) {
      // A handle whose init failed was never counted, so its block is freed directly.
      free_memory(std::exchange(async_, nullptr));
      throw UVException("uv_async_init(loop_, async_, on_async)", error, __FILE__, __LINE__);
    }
    // Every callback finds its channel through this pointer.
    async_->data = this;
    ++open_handles_;

    pipe_ = allocate_block_or_throw<uv_pipe_t>();
    if (int error = uv_pipe_init(loop_, pipe_, 0); error < 0) {
      free_memory(std::exchange(pipe_, nullptr));
      throw UVException("uv_pipe_init(loop_, pipe_, 0)", error, __FILE__, __LINE__);
    }
    pipe_->data = this;
    ++open_handles_;

    if (is_server_) {
      bind_and_listen();
    } else {
      // on_connect frees this request; the result arrives only once run() turns the loop.
      auto* request = allocate_block_or_throw<uv_connect_t>();
      request->data = this;
      uv_pipe_connect(request, pipe_, path_.c_str(), on_connect);
    }
  } catch (...) {
    release();
    throw;
  }
}

Channel::Channel(bool is_server, ChannelListener* listener)
    : Channel(generate_pipe_name(), is_server, listener) {}

Channel::~Channel() { release(); }

void Channel::bind_and_listen() {
  int error = uv_pipe_bind(pipe_, path_.c_str());
  // A server that died without closing leaves its socket file behind; in
  // the private directory that file is ours to remove.
  if (error == UV_EADDRINUSE && is_private_pipe_name(name_) && is_stale_socket(path_)) {
    LOG(WARNING) << "Removing the stale socket \"" << path_ << "\"";
    ::unlink(path_.c_str());
    error = uv_pipe_bind(pipe_, path_.c_str());
  }
  if (error < 0) {
    LOG(ERROR) << "Unable to bind pipe \"" << name_ << "\" at \"" << path_ << "\"";
    throw UVException("uv_pipe_bind(pipe_, name_.c_str())", error, __FILE__, __LINE__);
  }
  // Backlog 1: the server accepts a single client.
  if (error = uv_listen(reinterpret_cast<uv_stream_t*>(pipe_), 1, on_server_connect); error < 0) {
    throw UVException("uv_listen((uv_stream_t*)pipe_, 1, on_server_connect)", error, __FILE__, __LINE__);
  }
}

int Channel::run() {
  int result = uv_run(loop_, UV_RUN_DEFAULT);
  // The exception is cleared as it is rethrown, so a later run() does not throw it again.
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  return result;
}

bool Channel::acceptable(const Message* message) const {
  if (!message) return false;
  // The queue keeps the message alive until on_write, so a view into someone else's bytes cannot
  // be queued.
  if (message->is_view() || !message->is_readable()) {
    LOG(ERROR) << "A message without a block of its own is not sent on pipe \"" << name_ << "\"";
    return false;
  }
  // The same limit applies to received frames (kTooLarge in on_read), so a peer would refuse what
  // this check lets through.
  if (message->payload_size() > Message::kMaxPayloadSize) {
    LOG(ERROR) << "A message of type " << message->message_type() << " with " << message->payload_size()
               << " payload bytes is above the limit of " << Message::kMaxPayloadSize << " and is not sent";
    return false;
  }
  return true;
}

bool Channel::send(std::unique_ptr<Message> message) {
  if (!acceptable(message.get())) return false;
  // A refused message is freed when the unique_ptr goes out of scope.
  std::lock_guard<std::mutex> lock(mutex_);
  // close() clears writable_ under this lock before it closes the async
  // handle, so the handle is signalled only while it is open.
  if (!writable_) return false;
  queue_.push_back(std::move(message));
  // Several sends may be merged into one on_async call; it flushes the whole queue, so no frame is
  // lost.
  uv_async_send(async_);
  return true;
}

bool Channel::write(std::unique_ptr<Message> message) {
  if (!acceptable(message.get())) return false;
  int error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!writable_) return false;
    queue_.push_back(std::move(message));
    // The frame is queued first and flushed in the same locked section, so it goes out after every
    // frame already waiting.
    error = flush_locked();
  }
  // Reported after the lock is released, because the listener may call send, write or close, and
  // those take mutex_ again.
  if (error < 0) disconnected(error);
  return true;
}

void Channel::on_async(uv_async_t* async) {
  auto* channel = static_cast<Channel*>(async->data);
  int error;
  {
    std::lock_guard<std::mutex> lock(channel->mutex_);
    error = channel->flush_locked();
  }
  if (error < 0) channel->disconnected(error);
}

int Channel::flush_locked() {
  int first_error = 0;
  // Before the connection stands the queue is kept as is; start_connection flushes it.
  if (!connected_) return 0;
  while (!queue_.empty()) {
    std::unique_ptr<Message> message = std::move(queue_.front());
    queue_.pop_front();
    auto* request = allocate_block<uv_write_t>();
    if (!request) {
      LOG(ERROR) << "Out of memory: a message of type " << message->message_type() << " is not sent";
      // The message is freed when it goes out of scope at the end of this pass, and the remaining
      // frames are still tried.
      continue;
    }
    request->data = message.get();
    // libuv copies the buffer list; the frame's bytes stay with the message
    // until on_write.
    uv_buf_t buffer = uv_buf_init(const_cast<char*>(message->data()), static_cast<unsigned>(message->size()));
    int error = uv_write(request, reinterpret_cast<uv_stream_t*>(stream_), &buffer, 1, on_write);
    if (error < 0) {
      free_memory(request);
      // The message is freed here; only the first failure is returned.
      if (first_error == 0) first_error = error;
      continue;
    }
    // From here the write request's data pointer owns the message.
    static_cast<void>(message.release());  // on_write frees it
  }
  return first_error;
}

void Channel::on_write(uv_write_t* request, int status) {
  // The message and the request are freed before the listener hears of a failure, so a close in
  // that call leaves nothing behind.
  delete static_cast<Message*>(request->data);
  auto* channel = static_cast<Channel*>(request->handle->data);
  free_memory(request);
  // Cancelled writes are those the owner's close dropped.
  if (status < 0 && status != UV_ECANCELED) channel->disconnected(status);
}

int Channel::shutdown() {
  int error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    error = flush_locked();
    // writable_ is cleared under the same lock as the flush, so no send can slip in between and be
    // left behind in the queue.
    writable_ = false;
  }
  if (error < 0) disconnected(error);
  // A channel that was already closed gets UV_EPIPE and no second shutdown.
  if (closed_) return UV_EPIPE;
  if (!connected_) {
    close();
    return UV_ENOTCONN;
  }
  auto* request = allocate_block<uv_shutdown_t>();
  if (!request) {
    close();
    return UV_ENOMEM;
  }
  request->data = this;
  // libuv completes the shutdown after the writes issued above.
  error = uv_shutdown(request, reinterpret_cast<uv_stream_t*>(stream_), on_shutdown);
  if (error < 0) {
    free_memory(request);
    close();
  }
  return error;
}

void Channel::on_shutdown(uv_shutdown_t* request, int status) {
  // The channel closes whether or not the shutdown succeeded.
  static_cast<void>(status);
  auto* channel = static_cast<Channel*>(request->data);
  free_memory(request);
  channel->close();
}

void Channel::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writable_ = false;
    queue_.clear();
  }
  if (closed_) return;
  closed_ = true;
  connected_ = false;
  // On the client stream_ is pipe_, so that handle is closed only once; close_handle skips any
  // handle whose close is already pending.
  if (stream_ && stream_ != pipe_) close_handle(reinterpret_cast<uv_handle_t*>(stream_));
  if (pipe_) close_handle(reinterpret_cast<uv_handle_t*>(pipe_));
  if (async_) close_handle(reinterpret_cast<uv_handle_t*>(async_));
}

void Channel::close_handle(uv_handle_t* handle) {
  if (!uv_is_closing(handle)) uv_close(handle, on_handle_closed);
}

void Channel::on_handle_closed(uv_handle_t* handle) {
  // The matching member is nulled so later closes skip it. On the client stream_ and pipe_ both
  // match and are both cleared. A refused server-side client matches none and is only counted down
  // and freed.
  auto* channel = static_cast<Channel*>(handle->data);
  if (handle == reinterpret_cast<uv_handle_t*>(channel->stream_)) channel->stream_ = nullptr;
  if (handle == reinterpret_cast<uv_handle_t*>(channel->pipe_)) channel->pipe_ = nullptr;
  if (handle == reinterpret_cast<uv_handle_t*>(channel->async_)) channel->async_ = nullptr;
  --channel->open_handles_;
  free_memory(handle);
}

void Channel::release() {
  // A null loop means release already ran, or construction failed before the loop existed.
  if (!loop_) return;
  // Whatever libuv calls back from here on must not reach an owner that may
  // be half destroyed.
  listener_ = nullptr;
  close();
  // The closes complete within one turn of the loop; pending connect and
  // write requests are cancelled and freed on the way.
  for (int turn = 0; open_handles_ > 0 && turn < 8; ++turn) uv_run(loop_, UV_RUN_NOWAIT);
  // uv_loop_close can still fail when the owner left handles or requests of its own on the loop.
  int error = open_handles_ > 0 ? UV_EBUSY : uv_loop_close(loop_);
  if (error < 0) {
    // libuv still refers to the loop (the owner left work on it): leaking
    // the block is the one safe choice.
    LOG(ERROR) << "The loop of pipe \"" << name_ << "\" still has open handles; it is left allocated";
    loop_ = nullptr;
    return;
  }
  free_memory(std::exchange(loop_, nullptr));
}

void Channel::on_connect(uv_connect_t* request, int status) {
  auto* channel = static_cast<Channel*>(request->data);
  // The request is freed first, so every exit path below drops it.
  free_memory(request);
  if (channel->closed_) return;  // closed before the connect completed
  if (status < 0) {
    LOG(ERROR) << "Unable to connect to pipe \"" << channel->name_ << "\" at \"" << channel->path_
               << "\": " << uv_strerror(status);
    channel->close();
    channel->disconnected(status);
    return;
  }
  uid_t user;
  // A peer of another effective user is reported as UV_EACCES after the channel is closed.
  if (!peer_user(channel->pipe_, &user) || user != ::geteuid()) {
    LOG(ERROR) << "The server of pipe \"" << channel->name_ << "\" does not run as user " << ::geteuid()
               << "; the connection is refused";
    channel->close();
    channel->disconnected(UV_EACCES);
    return;
  }
  channel->stream_ = channel->pipe_;
  channel->start_connection();
}

void Channel::on_server_connect(uv_stream_t* server, int status) {
  auto* channel = static_cast<Channel*>(server->data);
  // A failed accept is only logged; the server keeps listening.
  if (status < 0) {
    LOG(ERROR) << "A client of pipe \"" << channel->name_
               << "\" could not be accepted: " << uv_strerror(status);
    return;
  }
  auto* client = allocate_block<uv_pipe_t>();
  if (!client) {
    channel->fail(std::make_exception_ptr(std::bad_alloc()));
    return;
  }
  if (int error = uv_pipe_init(channel->loop_, client, 0); error < 0) {
    free_memory(client);
    channel->fail(
        std::make_exception_ptr(UVException("uv_pipe_init(loop_, client, 0)", error, __FILE__, __LINE__)));
    return;
  }
  client->data = channel;
  // Counted as soon as it is initialized, so the close_handle calls below bring the count back
  // down.
  ++channel->open_handles_;
  auto* client_handle = reinterpret_cast<uv_handle_t*>(client);
  if (int error = uv_accept(server, reinterpret_cast<uv_stream_t*>(client)); error < 0) {
    LOG(ERROR) << "A client of pipe \"" << channel->name_
               << "\" could not be accepted: " << uv_strerror(error);
    channel->close_handle(client_handle);
    return;
  }
  // Set to 0 so that the log line has a value when the credentials cannot be read.
  uid_t user = 0;
  if (!peer_user(client, &user) || user != ::geteuid()) {
    LOG(WARNING) << "Refusing a client of user " << user << " on pipe \"" << channel->name_ << "\"";
    channel->close_handle(client_handle);
    return;
  }
  // A second client is checked only after the user check, so an intruder is logged as a user
  // mismatch.
  if (channel->stream_) {
    LOG(WARNING) << "Refusing a second client on pipe \"" << channel->name_ << "\"";
    channel->close_handle(client_handle);
    return;
  }
  channel->stream_ = client;
  // One client only: stop listening, which also removes the socket file.
  channel->close_handle(reinterpret_cast<uv_handle_t*>(channel->pipe_));
  channel->start_connection();
}

void Channel::start_connection() {
  // A read that cannot start is kept for run() and closes the channel, since no listener call fits
  // it.
  if (int error = uv_read_start(reinterpret_cast<uv_stream_t*>(stream_), on_alloc, on_read); error < 0) {
    fail(std::make_exception_ptr(
        UVException("uv_read_start(channel->stream_, on_alloc, on_read)", error, __FILE__, __LINE__)));
    return;
  }
  // Set before the flush so that flush_locked writes instead of keeping the queue.
  connected_ = true;
  int error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    error = flush_locked();  // what was handed over before the connection stood
  }
  if (is_server_) {
    notify([this] { listener_->on_accepted(); });
  } else {
    notify([this] { listener_->on_connected(); });
  }
  // The flush error is reported after on_accepted or on_connected, so the listener always hears of
  // the connection first.
  if (error < 0) disconnected(error);
}

void Channel::on_alloc(uv_handle_t* handle, size_t suggested_size, uv_buf_t* buffer) {
  static_cast<void>(handle);
  void* block = allocate_memory(suggested_size);
  // A null block makes libuv report UV_ENOBUFS to on_read.
  *buffer = uv_buf_init(static_cast<char*>(block), block ? static_cast<unsigned>(suggested_size) : 0);
}

void Channel::on_read(uv_stream_t* stream, ssize_t nread, const uv_buf_t* buffer) {
  std::unique_ptr<char, FreeMemory> block(buffer->base);
  auto* channel = static_cast<Channel*>(stream->data);
  // A zero-length read carries no data and no error; the block is still freed.
  if (nread == 0) return;
  if (nread == UV_EOF) {
    if (channel->reader_.pending() > 0) {
      LOG(WARNING) << "Pipe \"" << channel->name_ << "\" ended inside a frame; " << channel->reader_.pending()
                   << " bytes are dropped";
    }
    // End of stream does not close the channel; the owner decides when to shut down or close.
    channel->disconnected(UV_EOF);
    return;
  }
  if (nread < 0) {
    int error = static_cast<int>(nread);
    LOG(ERROR) << "Reading pipe \"" << channel->name_ << "\" failed: " << uv_strerror(error);
    channel->close();
    channel->disconnected(error);
    return;
  }
  FrameReader& reader = channel->reader_;
  reader.append(block.get(), static_cast<size_t>(nread));
  // The block is freed right after append, so the reader holds the bytes from here on.
  block.reset();
  FrameReader::Frame frame;
  // Delivery stops as soon as the channel is closed, whether by an oversized frame or by a
  // listener that closes it inside on_message.
  while (!channel->closed_) {
    FrameReader::Status status = reader.next(&frame);
    if (status == FrameReader::kIncomplete) break;
    if (status == FrameReader::kTooLarge) {
      LOG(ERROR) << "Pipe \"" << channel->name_ << "\" received a frame of " << reader.refused_payload_size()
                 << " payload bytes, above the limit of " << Message::kMaxPayloadSize
                 << "; closing the channel";
      channel->close();
      channel->disconnected(UV_EMSGSIZE);
      break;
    }
    Message view(frame.data, frame.size);
    channel->notify([channel, &view] { channel->listener_->on_message(&view); });
  }
  // Runs only after the loop, once no view into the reader's buffer is in use.
  reader.compact();
}

void Channel::disconnected(int error) {
  // Only the first end is reported; a failed write followed by end of stream gives one
  // on_disconnected call.
  if (disconnected_) return;
  disconnected_ = true;
  notify([this, error] { listener_->on_disconnected(error); });
}

template <typename Call>
void Channel::notify(Call call) {
  // A null listener means release() has started, and nothing is called on the owner.
  if (!listener_) return;
  try {
    call();
  } catch (...) {
    // Exceptions are caught here so they never unwind through libuv's C callbacks.
    fail(std::current_exception());
  }
}

void Channel::fail(std::exception_ptr error) {
  // Only the first exception is kept for run(); later ones are dropped, but each one still closes
  // the channel.
  if (!error_) error_ = error;
  close();
}

}  // namespace base::ipc

// fake_backend: a stand-in for the backend program in the backend driver's
// tests. It plays a script of steps against the desktop side's pipe:
//
//   fake_backend --script FILE --channel NAME
//
// One step per line of FILE:
//   connect             connect to the pipe NAME
//   send TYPE [HEX]     one frame of TYPE whose payload is the HEX bytes
//   send-file TYPE PATH one frame of TYPE whose payload is the file's bytes
//   oversized           a frame header announcing a payload above the limit
//   wait-cancel MS      wait up to MS milliseconds for a cancel (type 0);
//                       exit with 3 when none came
//   sleep MS
//   exit CODE
//   kill                end this process with SIGKILL
// After the last step the program exits with 0. Every failure (a step it
// cannot do) exits with 2 and a line on the error stream.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "base/ipc/message.h"
#include "base/ipc/pipe_name.h"

namespace {

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "fake_backend: %s\n", why.c_str());
  std::exit(2);
}

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) die(std::string("write: ") + std::strerror(errno));
    done += static_cast<size_t>(count);
  }
}

std::string le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string frame(int32_t type, const std::string& payload) {
  return le32(static_cast<uint32_t>(payload.size())) + le32(static_cast<uint32_t>(type)) + payload;
}

std::string from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) die("odd hex text");
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

int connect_to(const std::string& name) {
  const std::string path = base::ipc::pipe_socket_path(name);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) die("socket");
  sockaddr_un address;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    die("connect " + path + ": " + std::strerror(errno));
  return fd;
}

// Reads frames until a cancel arrives (true) or the time is up or the
// stream ends (false).
bool wait_for_cancel(int fd, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::string buffer;
  for (;;) {
    while (buffer.size() >= base::ipc::Message::kHeaderSize) {
      uint32_t size = 0;
      int32_t type = 0;
      std::memcpy(&size, buffer.data(), 4);
      std::memcpy(&type, buffer.data() + 4, 4);
      if (buffer.size() < base::ipc::Message::kHeaderSize + size) break;
      if (type == 0) return true;
      buffer.erase(0, base::ipc::Message::kHeaderSize + size);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return false;
    pollfd entry = {fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char chunk[4096];
    const ssize_t count = ::read(fd, chunk, sizeof(chunk));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(count));
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  std::string script_path, channel;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--script") {
      script_path = argv[i + 1];
    } else if (option == "--channel") {
      channel = argv[i + 1];
    } else {
      die("unknown option " + option);
    }
  }
  std::ifstream script(script_path);
  if (!script) die("no script at \"" + script_path + "\"");

  int fd = -1;
  std::string line;
  while (std::getline(script, line)) {
    std::istringstream words(line);
    std::string step;
    if (!(words >> step)) continue;
    if (step == "connect") {
      fd = connect_to(channel);
      continue;
    }
    if (step == "sleep" || step == "exit" || step == "wait-cancel") {
      long value = 0;
      if (!(words >> value)) die("no number after " + step);
      if (step == "exit") return static_cast<int>(value);
      if (step == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(value));
      } else if (fd < 0 || !wait_for_cancel(fd, static_cast<int>(value))) {
        return 3;
      }
      continue;
    }
    if (step == "kill") {
      ::kill(::getpid(), SIGKILL);
      continue;
    }
    if (fd < 0) die(step + " before connect");
    if (step == "oversized") {
      write_all(fd, le32(base::ipc::Message::kMaxPayloadSize + 1) + le32(2));
    } else if (step == "send" || step == "send-file") {
      int32_t type = 0;
      std::string argument;
      if (!(words >> type)) die("no type after " + step);
      words >> argument;
      std::string payload;
      if (step == "send") {
        payload = from_hex(argument);
      } else {
        std::ifstream file(argument, std::ios::binary);
        if (!file) die("no file at \"" + argument + "\"");
        payload.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      }
      write_all(fd, frame(type, payload));
    } else {
      die("unknown step " + step);
    }
  }
  return 0;
}

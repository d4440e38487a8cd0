// A stand-in results service for the HTTP client and upload tests: the
// script results_service.py beside this header, run on 127.0.0.1 on a port
// of the system's choosing. It answers one request per reply given, in
// order, records each request, and stops by itself once the replies are
// given or after 20 seconds; the object's destructor stops it sooner.
//
//   test_support::ResultsService service({test_support::ServiceReply(200, R"({"id":1,"key":2})")});
//   request.url = "http://" + service.host() + "/ai/v1/upload.json";
//   ...
//   test_support::RecordedRequest seen = service.request(0);

#ifndef TESTING_RESULTS_SERVICE_H_
#define TESTING_RESULTS_SERVICE_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/json_value.h"
#include "base/string_util.h"
#include "base/unique_fd.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace test_support {

// One answer of the service: a status and a body, and how to send them.
//   ServiceReply(200, "{}")               a plain reply
//   ServiceReply(200, "x").repeated(5000).without_length()
struct ServiceReply {
  explicit ServiceReply(int status = 200, std::string body = std::string())
      : status(status), body(std::move(body)) {}
  // These bytes go out in place of an HTTP reply.
  static ServiceReply raw_bytes(std::string bytes) {
    ServiceReply reply;
    reply.raw = std::move(bytes);
    return reply;
  }
  // The body is sent `times` times over.
  ServiceReply& repeated(int times) {
    repeat = times;
    return *this;
  }
  // No Content-Length: the end of the connection ends the body.
  ServiceReply& without_length() {
    length = false;
    return *this;
  }
  // The whole body is announced, `bytes` of it sent, and the connection closed.
  ServiceReply& cut_after(int bytes) {
    cut = bytes;
    return *this;
  }
  ServiceReply& delayed(double seconds) {
    delay = seconds;
    return *this;
  }

  int status;
  std::string body;
  int repeat = 1;
  bool length = true;
  std::optional<int> cut;
  double delay = 0;
  std::optional<std::string> raw;
};

struct ServiceOptions {
  // When not empty, each request's MD5 of salt + "document" field is recorded.
  std::string salt;
  // Speak TLS with a fresh self-signed certificate (which clients refuse).
  bool tls = false;
};

// A request as the service received it.
struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // MD5 of the salt and the "document" field, as the service computed it.
  std::string document_md5;

  // The value of the header `name` (any case); nullopt when absent.
  std::optional<std::string> header(const std::string& name) const {
    for (const auto& [key, value] : headers)
      if (base::to_lower(key) == base::to_lower(name)) return value;
    return std::nullopt;
  }
};

class ResultsService {
 public:
  explicit ResultsService(const std::vector<ServiceReply>& replies, const ServiceOptions& options = {}) {
    base::JSONValue plan = base::JSONValue::make_object();
    base::JSONValue list = base::JSONValue::make_array();
    for (const ServiceReply& reply : replies) {
      base::JSONValue item = base::JSONValue::make_object();
      item.object_set("status", base::JSONValue::make_integer(reply.status));
      item.object_set("body", base::JSONValue::make_string(reply.body));
      item.object_set("repeat", base::JSONValue::make_integer(reply.repeat));
      item.object_set("length", base::JSONValue::make_integer(reply.length ? 1 : 0));
      if (reply.cut) item.object_set("cut", base::JSONValue::make_integer(*reply.cut));
      item.object_set("delay", base::JSONValue::make_real(reply.delay));
      if (reply.raw) item.object_set("raw", base::JSONValue::make_string(*reply.raw));
      list.array_append(item);
    }
    plan.object_set("replies", list);
    if (!options.salt.empty()) plan.object_set("salt", base::JSONValue::make_string(options.salt));
    if (options.tls) plan.object_set("tls", base::JSONValue::make_integer(1));
    std::string plan_path = dir_.write("plan.json", plan.dump());
    start(plan_path);
  }

  ResultsService(const ResultsService&) = delete;
  ResultsService& operator=(const ResultsService&) = delete;

  ~ResultsService() {
    // Our own child, not yet reaped, so its id is still ours.
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  int port() const { return port_; }
  // "127.0.0.1:PORT".
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  // Whether request `index` (from 0) was received.
  bool received(int index) const { return std::filesystem::exists(record(index)); }

  // Request `index` as received; throws when there is none.
  RecordedRequest request(int index) const {
    std::string text = read(record(index));
    size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) throw std::runtime_error("malformed record " + record(index));
    RecordedRequest request;
    request.body = text.substr(end + 4);
    std::vector<std::string> lines = base::split(text.substr(0, end), '\n');
    for (std::string& line : lines)
      if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t space = lines.at(0).find(' ');
    request.method = lines[0].substr(0, space);
    request.path = lines[0].substr(space + 1);
    for (size_t i = 1; i < lines.size(); ++i) {
      size_t colon = lines[i].find(": ");
      request.headers.emplace_back(lines[i].substr(0, colon), lines[i].substr(colon + 2));
    }
    if (std::filesystem::exists(record(index) + ".md5")) request.document_md5 = read(record(index) + ".md5");
    return request;
  }

 private:
  std::string record(int index) const { return dir_.file("request-" + std::to_string(index)); }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs the script with its standard output on a pipe and reads the port
  // line from it.
  void start(const std::string& plan_path) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    base::UniqueFd read_end(fds[0]);
    base::UniqueFd write_end(fds[1]);

    const std::string python = "/usr/bin/python3";
    const std::string script = std::string(ORVALIS_SOURCE_DIR) + "/tests/testing/results_service.py";
    const std::string& record_dir = dir_.path();
    std::vector<char*> argv = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                               const_cast<char*>(plan_path.c_str()), const_cast<char*>(record_dir.c_str()),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int spawned = ::posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + python);
    write_end.reset();

    std::string line;
    while (line.find('\n') == std::string::npos) {
      pollfd ready = {read_end.get(), POLLIN, 0};
      int polled = ::poll(&ready, 1, 15'000);
      if (polled < 0 && errno == EINTR) continue;
      char buffer[64];
      ssize_t got = polled > 0 ? ::read(read_end.get(), buffer, sizeof buffer) : -1;
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the results service did not start");
      }
      line.append(buffer, static_cast<size_t>(got));
    }
    port_ = std::stoi(line);
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace test_support

#endif  // TESTING_RESULTS_SERVICE_H_

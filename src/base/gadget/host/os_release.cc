/*
 * Parses os-release text into a key-to-value map and reads it from the host. Each trimmed line is
 * split at its first '=', its key is checked by is_key and its value unquoted, and later lines
 * overwrite earlier keys.
 */
#include "base/gadget/host/os_release.h"

#include "base/gadget/host/host.h"
#include "base/string_util.h"

namespace gadget {
namespace {

bool is_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string unquote(std::string_view value) {
  std::string result;
  // Single quotes give the inner text verbatim, backslashes and '$' included.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return std::string(value.substr(1, value.size() - 2));
  }
  bool double_quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  if (double_quoted) value = value.substr(1, value.size() - 2);
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      char next = value[i + 1];
      // Unquoted, any backslash escapes the next character; inside double quotes only these four
      // do and other backslashes stay. A backslash as the last character is kept.
      if (!double_quoted || next == '"' || next == '\\' || next == '$' || next == '`') {
        result += next;
        ++i;
        continue;
      }
    }
    result += c;
  }
  return result;
}

}  // namespace

std::map<std::string, std::string> parse_os_release(std::string_view text) {
  std::map<std::string, std::string> fields;
  for (const std::string& raw_line : base::split(text, '\n')) {
    std::string line = base::trim(raw_line);
    if (line.empty() || line.front() == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Only the whole line is trimmed, so "KEY =v" keeps a blank in its key, fails is_key and is
    // skipped.
    std::string key = line.substr(0, equals);
    if (!is_key(key)) continue;
    fields[key] = unquote(std::string_view(line).substr(equals + 1));
  }
  return fields;
}

std::map<std::string, std::string> read_os_release() {
  std::string text;
  // /usr/lib/os-release is read only when /etc/os-release cannot be, and a failed read leaves text
  // empty.
  if (read_host_file("/etc/os-release", &text) || read_host_file("/usr/lib/os-release", &text)) {
    return parse_os_release(text);
  }
  return {};
}

}  // namespace gadget

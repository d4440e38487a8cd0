/*
 * Keeps typed values under (key, name) pairs in a map and moves them to and from a tab-separated
 * text file. load clears the map, then fills it line by line through unescape and parse_type, and
 * leaves it empty on the first bad line or read error. save makes any missing folders, then writes
 * the header and one escaped line per entry. escape and unescape undo each other, as do type_name
 * and parse_type, so a saved file loads back to the same map.
 */
#include "tarvo/windows/settings_store.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/file_path.h"
#include "base/output_file.h"
#include "base/platform_directory.h"
#include "base/string_util.h"

namespace tarvo {
namespace {

// This is the first line of every saved file; load skips it like any other line that starts with
// '#'.
constexpr char kHeader[] = "# Orvalis AI settings\n";

const char* type_name(SettingsStore::Type type) {
  switch (type) {
    case SettingsStore::Type::kExpandString:
      return "expand_string";
    case SettingsStore::Type::kDword:
      return "dword";
    case SettingsStore::Type::kString:
    default:
      return "string";
  }
}

std::optional<SettingsStore::Type> parse_type(const std::string& name) {
  for (SettingsStore::Type type :
       {SettingsStore::Type::kString, SettingsStore::Type::kExpandString, SettingsStore::Type::kDword})
    if (name == type_name(type)) return type;
  return std::nullopt;
}

// Only the backslash and the three control characters change, so no escaped field holds a tab or a
// line break; "a<TAB>b" becomes the four characters a, backslash, t, b.
std::string escape(const std::string& field) {
  std::string escaped;
  for (char c : field) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> unescape(const std::string& field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      text += field[i];
      continue;
    }
    // A backslash at the end of the field has nothing to escape, so the field is invalid.
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case '\\':
        text += '\\';
        break;
      case 't':
        text += '\t';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return text;
}

// Makes `folder` and the folders above it that are missing, each 0700.
bool make_folders(const std::string& folder, std::string* error) {
  if (folder.empty() || base::FilePath::exists(folder)) return true;
  std::string parent = base::FilePath::dirname(folder);
  // Parents are made first; when dirname returns its own argument, the climb stops there instead
  // of recursing forever.
  if (parent != folder && !make_folders(parent, error)) return false;
  // EEXIST counts as success, so a folder that appears between the existence check and mkdir does
  // not fail the save.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = folder + ": " + std::generic_category().message(errno);
    return false;
  }
  return true;
}

}  // namespace

std::string SettingsStore::default_path() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config && config[0] == '/') {
    folder = config;
  } else {
    std::string home = base::platform_directory(base::kProfileDirectory);
    if (home.empty()) return std::string();
    folder = base::FilePath::join(home, ".config");
  }
  return base::FilePath::join(base::FilePath::join(folder, "orvalis-ai"), "settings");
}

bool SettingsStore::load(std::string* error) {
  values_.clear();
  struct stat status {};
  // A missing file is an empty store, because the map was just cleared; any other stat failure
  // goes on to the open, which decides.
  if (::stat(path_.c_str(), &status) != 0 && errno == ENOENT) return true;
  std::ifstream in(path_, std::ios::binary);
  if (!in || S_ISDIR(status.st_mode)) {
    *error = path_ + ": the file could not be opened";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = base::split_any(line, "\t", true);
    // The fields are checked only when the line has exactly four; otherwise all stay nullopt and
    // the line is reported by its one-based number.
    std::optional<Type> type = fields.size() == 4 ? parse_type(fields[2]) : std::nullopt;
    std::optional<std::string> key = fields.size() == 4 ? unescape(fields[0]) : std::nullopt;
    std::optional<std::string> name = fields.size() == 4 ? unescape(fields[1]) : std::nullopt;
    std::optional<std::string> data = fields.size() == 4 ? unescape(fields[3]) : std::nullopt;
    if (!type || !key || !name || !data) {
      values_.clear();
      *error = path_ + ": line " + std::to_string(number) + " is not a setting";
      return false;
    }
    // A later line with the same key and name replaces an earlier one.
    values_[{*key, *name}] = Value{*type, *data};
  }
  // bad() tells a read failure apart from the normal end of the file, which also ends the loop.
  if (in.bad()) {
    values_.clear();
    *error = path_ + ": the file could not be read";
    return false;
  }
  return true;
}

bool SettingsStore::save(std::string* error) const {
  if (path_.empty()) {
    *error = "no settings file";
    return false;
  }
  if (!make_folders(base::FilePath::dirname(path_), error)) return false;
  std::ostringstream text;
  text << kHeader;
  // The map is sorted by key, then name, so lines come out in that order, not in the order of set
  // calls.
  for (const auto& [place, value] : values_)
    text << escape(place.first) << '\t' << escape(place.second) << '\t' << type_name(value.type) << '\t'
         << escape(value.data) << '\n';
  int code = 0;
  if (base::write_output_file(path_, text.str(), &code)) return true;
  *error = path_ + ": " + std::generic_category().message(code);
  return false;
}

std::optional<SettingsStore::Value> SettingsStore::get(const std::string& key,
                                                       const std::string& name) const {
  auto found = values_.find({key, name});
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void SettingsStore::set(const std::string& key, const std::string& name, Value value) {
  values_[{key, name}] = std::move(value);
}

}  // namespace tarvo

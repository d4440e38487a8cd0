// SettingsStore: the desktop program's small store of named values, a text
// file under the user's configuration directory. It holds what the program
// keeps for the user between runs (the PATH entry of the command-line tool
// installer) as keys with typed values:
//
//   SettingsStore store(SettingsStore::default_path());
//   std::string error;
//   if (!store.load(&error)) ...            // a missing file is an empty store
//   store.set("Environment", "PATH", {SettingsStore::Type::kString, "/opt/orvalis"});
//   if (!store.save(&error)) ...
//
// The file is written whole or not at all (base/output_file.h), so a failed
// save leaves the earlier file; a file that cannot be read or parsed is
// reported and never overwritten. Its lines are "key<TAB>name<TAB>type<TAB>
// data", the type one of "string", "expand_string" and "dword", with '\\',
// tab, line feed and carriage return in a field written as "\\\\", "\\t",
// "\\n" and "\\r", so any bytes come back as they were. Lines starting with
// '#' are comments.

#ifndef TARVO_WINDOWS_SETTINGS_STORE_H_
#define TARVO_WINDOWS_SETTINGS_STORE_H_

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tarvo {

class SettingsStore {
 public:
  enum class Type {
    kString,
    // Text that refers to other variables; kept as such when written back.
    kExpandString,
    kDword,
  };

  struct Value {
    Type type = Type::kString;
    std::string data;
    bool operator==(const Value&) const = default;
  };

  explicit SettingsStore(std::string path) : path_(std::move(path)) {}

  // "$XDG_CONFIG_HOME/orvalis-ai/settings", with "$HOME/.config" when
  // XDG_CONFIG_HOME is not an absolute path; empty when neither is known.
  static std::string default_path();

  const std::string& path() const { return path_; }

  // Reads the file, replacing what the store held. A missing file gives an
  // empty store. False with the reason in `error` when the file cannot be
  // read or a line is malformed; the store is then empty.
  [[nodiscard]] bool load(std::string* error);
  // Writes every value, creating the folder (mode 0700) when it is missing.
  // False with the reason in `error`; the earlier file stays as it was.
  [[nodiscard]] bool save(std::string* error) const;

  std::optional<Value> get(const std::string& key, const std::string& name) const;
  void set(const std::string& key, const std::string& name, Value value);

 private:
  std::string path_;
  std::map<std::pair<std::string, std::string>, Value> values_;
};

}  // namespace tarvo

#endif  // TARVO_WINDOWS_SETTINGS_STORE_H_

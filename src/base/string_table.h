// StringTable: every text a user reads, looked up by key.
//
// The process-wide table is filled on first use from the localized-text file
// "l10n/en.json" of the loaded archives: one JSON object whose members map a
// key (lower-case snake_case words, such as "console_error_write") to its
// text; a JSON null reads as an empty text. A text may hold the placeholders
// "$1" to "$4", filled from the four arguments of a lookup, and "$$" for one
// dollar sign:
//
//   StringTable::instance().format("console_error_write", path)
//
// A key the table lacks gives an empty text. Names of sections, workloads,
// frameworks, backends and devices, log records and exception texts are not
// localized.
//
// Every key that the code uses must be in "l10n/en.json"; a test collects the
// keys from the sources and checks them against the packed archive. It finds a
// key written as the first argument of a format() or format_wide() call, or
// wrapped in text_key() wherever a key is held in a table or passed on before
// it is looked up. Write every key in full, as one string literal, in one of
// those two forms.

#ifndef BASE_STRING_TABLE_H_
#define BASE_STRING_TABLE_H_

#include <map>
#include <string>

namespace base {

class JSONValue;

// Marks a string literal as a localized-text key, for keys that are not
// written directly into a format() call (see above). Returns the key.
consteval const char* text_key(const char* key) { return key; }

class StringTable {
 public:
  // The table of the process, built on first use (thread-safe) by loading
  // "l10n/en.json". When no loaded archive holds that file the table stays
  // empty. A file that does not parse throws out of this call; the next call
  // tries again.
  static StringTable& instance();

  // An empty table.
  StringTable() = default;

  // The key's text with "$1".."$4" replaced by the arguments and "$$" by
  // "$". Text taken from an argument is not scanned again; a lone '$' at the
  // end is dropped and '$' before any other byte is kept as it is. A missing
  // key is entered with an empty text. Not locked: the table belongs to one
  // thread at a time.
  std::string format(const std::string& key, const std::string& arg1 = {}, const std::string& arg2 = {},
                     const std::string& arg3 = {}, const std::string& arg4 = {});
  // The same for window texts: each byte of the stored text becomes one wide
  // character of the same value.
  std::wstring format_wide(const std::string& key, const std::wstring& arg1 = {},
                           const std::wstring& arg2 = {}, const std::wstring& arg3 = {},
                           const std::wstring& arg4 = {});

  // Lays the localized-text file `path` of the asset manager over the table
  // (keys the file does not name keep their texts). False, with the table
  // unchanged, when no such asset exists. Throws std::runtime_error for a
  // file that is not JSON ("json_loads() error: ..."), a root that is not an
  // object ("JSON value is not an object") or a text that is neither a
  // string nor null ("JSON value is not a string"); members read before the
  // bad one stay in the table.
  [[nodiscard]] bool load(const std::string& path);
  // Loads "l10n/" + language + ".json", or "l10n/en.json" when that does not
  // exist.
  [[nodiscard]] bool set_language(const std::string& language);

  // Lays the members of one parsed localized-text object over the table; the
  // errors of load().
  void merge(const JSONValue& root);

  size_t size() const { return texts_.size(); }

 private:
  std::map<std::string, std::string> texts_;
};

}  // namespace base

#endif  // BASE_STRING_TABLE_H_

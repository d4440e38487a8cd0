/*
 * Keeps a map from key to text, filled by laying parsed JSON objects over it, and fills
 * placeholders through one template shared by the narrow and wide lookups. instance() builds the
 * process table on its first call by loading the default file. load() and set_language() look the
 * file up in the asset manager and hand the parsed root to merge(), so every file goes through the
 * same overlay.
 */
#include "base/string_table.h"

#include <string_view>

#include "base/asset_manager.h"
#include "base/json_value.h"

namespace base {
namespace {

constexpr char kDefaultTexts[] = "l10n/en.json";

// Fills the placeholders of `text`; each byte of the text becomes one
// character of the result.
template <typename String>
String substitute(std::string_view text, const String* const (&args)[4]) {
  String result;
  // Room for the text plus each argument once; an argument used more than once just grows the
  // string past this.
  result.reserve(text.size() + args[0]->size() + args[1]->size() + args[2]->size() + args[3]->size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c != '$') {
      result.push_back(static_cast<typename String::value_type>(c));
      continue;
    }
    if (i + 1 == text.size()) break;  // a lone '$' at the end is dropped
    const char next = text[i + 1];
    // next - '1' maps '1'..'4' to 0..3, so "$2" appends *args[1].
    if (next >= '1' && next <= '4') {
      result.append(*args[next - '1']);
      ++i;
    } else if (next == '$') {
      result.push_back('$');
      ++i;
    } else {
      result.push_back('$');  // the next byte is copied on the next turn
    }
  }
  return result;
}

// The result of load is dropped: without the file the table stays empty instead of failing.
StringTable load_default_table() {
  StringTable table;
  (void)table.load(kDefaultTexts);
  return table;
}

}  // namespace

StringTable& StringTable::instance() {
  static StringTable table = load_default_table();
  return table;
}

std::string StringTable::format(const std::string& key, const std::string& arg1, const std::string& arg2,
                                const std::string& arg3, const std::string& arg4) {
  const std::string* const args[4] = {&arg1, &arg2, &arg3, &arg4};
  // operator[] inserts an empty text for a missing key, which is why format is not const and a
  // miss grows the table.
  return substitute<std::string>(texts_[key], args);
}

std::wstring StringTable::format_wide(const std::string& key, const std::wstring& arg1,
                                      const std::wstring& arg2, const std::wstring& arg3,
                                      const std::wstring& arg4) {
  const std::wstring* const args[4] = {&arg1, &arg2, &arg3, &arg4};
  // The stored narrow text is widened byte by byte inside substitute; the wide arguments are
  // appended as they are.
  return substitute<std::wstring>(texts_[key], args);
}

bool StringTable::load(const std::string& path) {
  AssetManager& assets = AssetManager::instance();
  if (!assets.has(path)) return false;
  merge(JSONValue::parse_asset(assets.get(path)));
  return true;
}

bool StringTable::set_language(const std::string& language) {
  const std::string path = "l10n/" + language + ".json";
  // The fallback is laid over whatever the table already holds, and returns load's result for the
  // default file.
  if (!AssetManager::instance().has(path)) return load(kDefaultTexts);
  return load(path);
}

void StringTable::merge(const JSONValue& root) {
  // Plain assignment overwrites an earlier text key by key; get_string throws at the first bad
  // member, leaving the members assigned before it in place.
  for (const std::string& key : root.keys()) texts_[key] = root.object_get(key).get_string();
}

}  // namespace base

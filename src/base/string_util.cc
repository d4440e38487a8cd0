/*
 * Implements byte-level text helpers over std::string_view. A 256-entry flag table built at
 * compile time drives trimming. One function that measures well-formed UTF-8 sequences serves
 * validation and repair, and through repair the terminal and markup escapers, which then need only
 * look at single bytes. Wrapping cuts the text at line feeds and wraps each line on its own; the
 * hex and wide/narrow conversions treat every byte as a value 0..255.
 */
#include "base/string_util.h"

#include <algorithm>
#include <array>
#include <istream>
#include <sstream>

namespace base {
namespace {

using ByteSet = std::array<bool, 256>;

// Indexes the flags by the byte's unsigned value, so a byte of 0x80 or above never becomes a
// negative index.
constexpr ByteSet make_set(std::string_view members) {
  ByteSet set{};
  for (char c : members) set[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr ByteSet kTrimSet = make_set(" \t\n\r");
// A view of length 1 so that the NUL byte is a member; a plain literal would end before it.
constexpr ByteSet kNulSet = make_set(std::string_view("\0", 1));

// first advances and last retreats while their bytes are in the set; last never passes first, so a
// text made only of set bytes gives an empty string.
std::string trim_set(std::string_view text, const ByteSet& set) {
  size_t first = 0;
  while (first < text.size() && set[static_cast<unsigned char>(text[first])]) ++first;
  size_t last = text.size();
  while (last > first && set[static_cast<unsigned char>(text[last - 1])]) --last;
  return std::string(text.substr(first, last - first));
}

// The length of the well-formed UTF-8 sequence that starts at text[i], or 0
// when the bytes there do not start one.
size_t utf8_sequence_length(std::string_view text, size_t i) {
  const size_t n = text.size();
  auto lead = static_cast<unsigned char>(text[i]);
  size_t length;
  // The full continuation range by default; the leads E0, ED, F0 and F4 narrow it to rule out
  // overlong forms, surrogates and values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead <= 0x7F) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Continuation bytes 80..BF, the overlong leads C0 and C1, and F5..FF start no sequence.
    return 0;
  }
  // A sequence cut short at the end: "\xE2\x82" as the last two bytes asks for 3 with 2 left.
  // Checked before text[i + 1] is read.
  if (length > n - i) return 0;
  auto second = static_cast<unsigned char>(text[i + 1]);
  if (second < low || second > high) return 0;
  // The third and fourth bytes take the full continuation range.
  for (size_t k = 2; k < length; ++k) {
    auto b = static_cast<unsigned char>(text[i + k]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return length;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Appends one input line (without its line feed), wrapped to `width`.
void wrap_line(std::string_view line, size_t width, std::string& out) {
  const size_t length = line.size();
  // Each turn finds the word [h, pos) and the blanks after it [pos, off), measured from g. With
  // width 5, "ab cd ef" keeps "ab cd" (5 columns), breaks when the blank after "cd" would make 6,
  // sets g past that blank, and ends with "ef": "ab cd\nef".
  size_t g = 0;  // start of the current output line
  size_t h = 0;  // start of the current word
  while (h < length) {
    size_t pos = h;
    while (pos < length && !is_blank(line[pos])) ++pos;
    size_t off = pos;
    while (off < length && is_blank(line[off])) ++off;
    if (pos - g > width) {  // the word does not fit: break before it
      out.append(line.substr(g, h - g));
      out.push_back('\n');
      g = h;
    }
    if (off - g > width) {  // its blanks do not fit: break after it
      out.append(line.substr(g, pos - g));
      out.push_back('\n');
      g = off;
    }
    h = off;
  }
  // The part after the last break, with its trailing blanks unless a break after a word skipped
  // them.
  if (g < length) out.append(line.substr(g));
}

}  // namespace

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool is_printable(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

bool is_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t length = utf8_sequence_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  // Nearly every text is valid: one pass to see that, one copy.
  if (is_utf8(text)) return std::string(text);
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = utf8_sequence_length(text, i);
    // One byte is replaced per failure and the scan moves on one byte, so a cut-off "\xE2\x82"
    // gives two U+FFFD.
    if (length == 0) {
      result.append(kReplacement);
      ++i;
    } else {
      result.append(text.substr(i, length));
      i += length;
    }
  }
  return result;
}

std::string trim(std::string_view text) { return trim_set(text, kTrimSet); }

std::string trim_nul(std::string_view text) { return trim_set(text, kNulSet); }

std::string terminal_text(std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  const std::string valid = to_valid_utf8(text);
  std::string result;
  result.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    // After to_valid_utf8 each byte below 0x80 is a whole character, so checking single bytes
    // cannot split a sequence.
    if (byte < 0x20 || byte == 0x7F) {
      result.append(kReplacement);
    } else if (byte == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
      // U+0080..U+009F, the C1 controls (CSI is U+009B), as two bytes.
      result.append(kReplacement);
      // Skips the second byte of the pair, replaced together with its lead.
      ++i;
    } else {
      result.push_back(valid[i]);
    }
  }
  return result;
}

std::string markup_text(std::string_view text) {
  const std::string valid = to_valid_utf8(text);
  std::string markup;
  // An eighth extra for the escapes; more of them just grow the string.
  markup.reserve(valid.size() + valid.size() / 8);
  for (char c : valid) {
    switch (c) {
      case '&':
        markup += "&amp;";
        break;
      case '<':
        markup += "&lt;";
        break;
      case '>':
        markup += "&gt;";
        break;
      case '"':
        markup += "&quot;";
        break;
      case '\'':
        markup += "&apos;";
        break;
      default:
        // A byte below 0x20 is a whole character here after to_valid_utf8; DEL is kept.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
          markup += "\xEF\xBF\xBD";  // U+FFFD
        else
          markup.push_back(c);
    }
  }
  return markup;
}

std::string replace_all(std::string_view text, std::string_view needle, std::string_view replacement) {
  std::string result(text);
  // An empty needle would match at every position and the loop would never end.
  if (needle.empty()) return result;
  size_t pos = 0;
  while ((pos = result.find(needle, pos)) != std::string::npos) {
    result.replace(pos, needle.size(), replacement);
    // Searching resumes after the inserted text: "aa" with needle "a" and replacement "aa" gives
    // "aaaa", not an endless loop.
    pos += replacement.size();
  }
  return result;
}

std::vector<std::string> split(std::string_view text, char delimiter) {
  std::vector<std::string> pieces;
  std::istringstream in{std::string(text)};
  std::string piece;
  while (std::getline(in, piece, delimiter)) pieces.push_back(piece);
  return pieces;
}

std::vector<std::string> split_any(std::string_view text, std::string_view delimiters, bool keep_empty) {
  // Starts with one open piece, and each delimiter opens the next. Without keep_empty a delimiter
  // after an empty piece opens none and a last empty piece is removed: ",a,,b," gives {"a", "b"},
  // and with keep_empty {"", "a", "", "b", ""}.
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (delimiters.find(c) != std::string_view::npos) {
      if (keep_empty || !pieces.back().empty()) pieces.emplace_back();
    } else {
      pieces.back().push_back(c);
    }
  }
  if (!keep_empty && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool contains(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

std::vector<int> find_all(std::string_view text, char c) {
  std::vector<int> positions;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == c) positions.push_back(static_cast<int>(i));
  return positions;
}

std::string to_lower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

std::string to_upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string pad(std::string_view text, int width, bool left_align) {
  std::string result(text);
  // The signed length keeps the comparison signed, so a zero or negative width returns the text
  // unchanged.
  auto length = static_cast<int64_t>(text.size());
  if (length >= width) return result;
  std::string fill(static_cast<size_t>(width - length), ' ');
  return left_align ? result + fill : fill + result;
}

std::string to_hex(const void* data, int length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string result;
  if (length <= 0 || data == nullptr) return result;
  const auto* bytes = static_cast<const unsigned char*>(data);
  result.resize(static_cast<size_t>(length) * 2);
  for (int i = 0; i < length; ++i) {
    // High nibble first: byte 0x3A gives "3a".
    result[2 * i] = kDigits[bytes[i] >> 4];
    result[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return result;
}

std::string to_hex(std::string_view bytes) {
  std::string result;
  for (size_t done = 0; done < bytes.size();) {
    // to_hex(pointer, int) takes an int length; longer texts go in pieces.
    size_t chunk = std::min<size_t>(bytes.size() - done, 1u << 30);
    result += to_hex(bytes.data() + done, static_cast<int>(chunk));
    done += chunk;
  }
  return result;
}

std::string byte_to_hex(uint8_t byte) { return to_hex(&byte, 1); }

// Each line feed of the input is copied and each line between them wrapped on its own; a final
// line feed gives no extra wrapped line.
std::string word_wrap(std::string_view text, size_t width) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      wrap_line(text.substr(start), width, out);
      break;
    }
    wrap_line(text.substr(start, end - start), width, out);
    out.push_back('\n');
    start = end + 1;
  }
  return out;
}

std::string to_narrow(std::wstring_view text) {
  std::string result;
  result.reserve(text.size());
  for (wchar_t c : text)
    if (c >= 1 && c <= 127) result.push_back(static_cast<char>(c));
  return result;
}

std::wstring to_wide(std::string_view text) {
  std::wstring result;
  result.reserve(text.size());
  // Going through unsigned char makes byte 0xE9 the wide character 0xE9 instead of a negative
  // value.
  for (char c : text) result.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace base

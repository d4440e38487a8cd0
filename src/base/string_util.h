// Byte-oriented string utilities. Character classes and case are those of
// the plain ASCII table: a byte of 0x80 or above is never a letter, blank or
// printable character; only is_utf8 knows multi-byte sequences.

#ifndef BASE_STRING_UTIL_H_
#define BASE_STRING_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// True when no byte is 0x80 or above (an empty text is ASCII).
bool is_ascii(std::string_view text);
// True when every byte lies in 0x20..0x7E.
bool is_printable(std::string_view text);
// True when the whole text is well-formed UTF-8: no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut short.
bool is_utf8(std::string_view text);
// The text with every byte that does not belong to a well-formed UTF-8
// sequence replaced by U+FFFD; well-formed text comes back unchanged.
std::string to_valid_utf8(std::string_view text);
// The text as it may stand in XML or HTML character data or in a quoted
// attribute value: valid UTF-8 (as to_valid_utf8), each control character
// but tab, line feed and carriage return replaced by U+FFFD (XML admits no
// other, not even as a reference), and the five markup characters written as
// &amp; &lt; &gt; &quot; &apos;. Markup already in the text is escaped again.
std::string markup_text(std::string_view text);
// The text as it may be written to a terminal, or to a file that will be
// read on one: valid UTF-8 (as to_valid_utf8), and every control character
// (C0 with tab and line breaks, DEL, and U+0080..U+009F) replaced by U+FFFD,
// so that none of its bytes moves the cursor, starts an escape sequence or
// breaks the line. For one field of a text: the caller writes its own line
// breaks around it.
std::string terminal_text(std::string_view text);

// The text without leading and trailing space, tab, line feed and carriage
// return (vertical tab and form feed stay).
std::string trim(std::string_view text);
// The text without leading and trailing NUL bytes.
std::string trim_nul(std::string_view text);

// Every occurrence of `needle` replaced; inserted text is never searched
// again. An empty needle leaves the text unchanged.
std::string replace_all(std::string_view text, std::string_view needle, std::string_view replacement);

// The pieces between delimiters, read as lines ending in the delimiter: an
// empty text gives none, a trailing delimiter adds no empty piece.
std::vector<std::string> split(std::string_view text, char delimiter);
// The pieces between any of the delimiter bytes. Without keep_empty no piece
// is empty; with it an empty text gives one empty piece.
std::vector<std::string> split_any(std::string_view text, std::string_view delimiters, bool keep_empty);

bool starts_with(std::string_view text, std::string_view prefix);
// Whether `text` holds the byte `c`, or the text `needle` (an empty needle is
// always held).
bool contains(std::string_view text, char c);
bool contains(std::string_view text, std::string_view needle);
// Positions of every occurrence of `c`, ascending.
std::vector<int> find_all(std::string_view text, char c);

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Spaces added up to `width` (after the text when left_align, before it
// otherwise); a text as long as the width or longer is returned unchanged.
std::string pad(std::string_view text, int width, bool left_align);

// Two lower-case hex digits per byte; a length of 0 or less gives "".
std::string to_hex(const void* data, int length);
std::string to_hex(std::string_view bytes);
std::string byte_to_hex(uint8_t byte);

// The text broken into lines of at most `width` columns where the words
// allow; blanks are space and tab, every byte is one column.
std::string word_wrap(std::string_view text, size_t width);

// Keeps the wide characters 1..127, one byte each; drops all others.
std::string to_narrow(std::wstring_view text);
// Each byte becomes the wide character of the same value (0..255).
std::wstring to_wide(std::string_view text);

}  // namespace base

#endif  // BASE_STRING_UTIL_H_

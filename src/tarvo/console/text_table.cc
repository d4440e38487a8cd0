/*
 * Draws rows of string cells as a bordered text table. Each column is as wide as its widest cell,
 * counted in UTF-8 code points, and shorter rows are padded with empty cells up to the widest
 * row's column count.
 */
#include "tarvo/console/text_table.h"

#include <algorithm>

namespace tarvo {
namespace {

// Code points of UTF-8 text: every byte that does not continue a sequence.
size_t display_width(const std::string& text) {
  // Counts lead bytes only: a byte of the form 10xxxxxx continues a sequence. The two bytes of "ü"
  // therefore count as one.
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string TextTable::to_string() const {
  size_t columns = 0;
  for (const auto& row : rows_) columns = std::max(columns, row.size());
  std::vector<size_t> widths(columns, 0);
  for (const auto& row : rows_)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], display_width(row[c]));

  std::string border = "+";
  // Each column adds two spaces of padding to its width: a column 4 wide gives "------+".
  for (size_t width : widths) border += std::string(width + 2, '-') + "+";
  border += "\n";

  // With no rows the widths are empty, and nothing at all is drawn, not even a border.
  if (rows_.empty()) return "";
  std::string out = border;
  for (const auto& row : rows_) {
    out += "|";
    for (size_t c = 0; c < columns; ++c) {
      const std::string cell = c < row.size() ? row[c] : std::string();
      // Pads to the column width plus one space. In a column 11 wide, "ONNX" is followed by 11 - 4
      // + 1 = 8 spaces.
      out += " " + cell + std::string(widths[c] - display_width(cell) + 1, ' ') + "|";
    }
    out += "\n" + border;
  }
  return out;
}

}  // namespace tarvo

// TextTable: a plain console table, drawn with '+', '-' and '|' around and
// between every row, cells left-aligned with one space of padding:
//
//   +-----------+----+
//   | Framework | ID |
//   +-----------+----+
//   | ONNX      | 3  |
//   +-----------+----+
//
// Widths count characters (UTF-8 code points), not bytes. A row shorter
// than the widest one is padded with empty cells.

#ifndef TARVO_CONSOLE_TEXT_TABLE_H_
#define TARVO_CONSOLE_TEXT_TABLE_H_

#include <string>
#include <vector>

namespace tarvo {

class TextTable {
 public:
  void add_row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  // The drawing, every line ending in "\n"; "" for a table without rows.
  std::string to_string() const;

 private:
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace tarvo

#endif  // TARVO_CONSOLE_TEXT_TABLE_H_

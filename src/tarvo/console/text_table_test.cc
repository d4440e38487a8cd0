/*
 * Checks the table drawing: empty output without rows, columns sized by their widest cell, short
 * and empty rows padded with blank cells, and widths counted in characters.
 */
#include "tarvo/console/text_table.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(TextTableTest, DrawsEveryRowBetweenBordersWithColumnsAsWideAsTheirWidestCell) {
  TextTable table;
  EXPECT_EQ(table.to_string(), "");
  table.add_row({"Framework", "ID"});
  table.add_row({"ONNX", "3"});
  table.add_row({"Zürich café", "12345", "extra"});  // characters, not bytes, count
  // An empty row still draws a line of blank cells across all three columns.
  table.add_row({});
  EXPECT_EQ(table.to_string(),
            "+-------------+-------+-------+\n"
            "| Framework   | ID    |       |\n"
            "+-------------+-------+-------+\n"
            "| ONNX        | 3     |       |\n"
            "+-------------+-------+-------+\n"
            "| Zürich café | 12345 | extra |\n"
            "+-------------+-------+-------+\n"
            "|             |       |       |\n"
            "+-------------+-------+-------+\n");
}

}  // namespace
}  // namespace tarvo

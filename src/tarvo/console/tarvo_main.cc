// The console program (tarvo_x86_64, tarvo_avx2): see console.h.

#include <exception>
#include <iostream>
#include <string>

#include "base/string_table.h"
#include "tarvo/console/console.h"

int main(int argc, char** argv) {
  try {
    return tarvo::console_main(argc, argv);
  } catch (const std::exception& e) {
    std::string text;
    try {
      text = base::StringTable::instance().format("console_exception", tarvo::exception_text(e.what()));
    } catch (const std::exception&) {
      // The localized texts themselves are damaged.
    }
    // Without the program archive there are no localized texts; the
    // exception's own words still say what went wrong.
    if (text.empty()) text = e.what();
    std::cout.flush();
    std::cerr << text << std::endl;
    return -1;
  }
}

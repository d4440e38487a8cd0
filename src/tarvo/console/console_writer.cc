/*
 * Holds text until destruction, then wraps the whole block to kColumns and hands it over in one
 * write.
 */
#include "tarvo/console/console_writer.h"

#include <string>

#include "base/string_util.h"

namespace tarvo {

ConsoleWriter::~ConsoleWriter() {
  const std::string block = base::word_wrap(text_.str(), kColumns);
  target_->write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace tarvo

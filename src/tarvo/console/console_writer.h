// ConsoleWriter: collects one block of console text for people and writes it,
// word-wrapped to 78 columns, when it is destroyed.
//
//   {
//     ConsoleWriter out(std::cout);
//     out << "Section " << id << ": " << name << "\n";
//   }  // the block reaches std::cout here, in one write
//
// Nothing reaches the target before the writer goes, so two writers on one
// stream write their blocks in the order in which they are destroyed. Text
// that should be wrapped on its own needs a writer of its own.

#ifndef TARVO_CONSOLE_CONSOLE_WRITER_H_
#define TARVO_CONSOLE_CONSOLE_WRITER_H_

#include <cstddef>
#include <ostream>
#include <sstream>

namespace tarvo {

class ConsoleWriter {
 public:
  // Console blocks are wrapped to this many columns.
  static constexpr size_t kColumns = 78;

  // `target` (the standard output or the error stream) is not owned and must
  // outlive the writer.
  explicit ConsoleWriter(std::ostream& target) : target_(&target) {}
  // Writes the collected text, wrapped, to the target without flushing it.
  ~ConsoleWriter();

  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;

  // Appends with the string stream's own insertion (its default settings).
  template <typename T>
  ConsoleWriter& operator<<(const T& value) {
    text_ << value;
    return *this;
  }
  ConsoleWriter& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    manipulator(text_);
    return *this;
  }

 private:
  std::ostringstream text_;
  std::ostream* target_;
};

}  // namespace tarvo

#endif  // TARVO_CONSOLE_CONSOLE_WRITER_H_

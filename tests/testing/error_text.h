// error_text(fn): the text of the std::runtime_error that fn throws, or
// "(no error)" when it returns.

#ifndef TESTING_ERROR_TEXT_H_
#define TESTING_ERROR_TEXT_H_

#include <stdexcept>
#include <string>

namespace test_support {

template <typename Fn>
std::string error_text(Fn fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace test_support

#endif  // TESTING_ERROR_TEXT_H_

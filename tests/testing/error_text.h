// error_text(fn): the text of the std::runtime_error that fn throws, or
// "(no error)" when it returns; exception_text(fn) the same for any
// std::exception. check_text(fn): the condition named by the
// base::CheckException that fn throws, or "(no error)". Both leave the
// standard error stream alone (capture it where the records matter).

#ifndef TESTING_ERROR_TEXT_H_
#define TESTING_ERROR_TEXT_H_

#include <stdexcept>
#include <string>

#include "base/error.h"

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

// The text of whatever std::exception fn throws, or "(no error)".
template <typename Fn>
std::string exception_text(Fn fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

template <typename Fn>
std::string check_text(Fn fn) {
  try {
    fn();
  } catch (const base::CheckException& e) {
    // "file:line <condition> check failed"
    std::string what = e.what();
    const std::string tail = " check failed";
    size_t start = what.find(' ') + 1;
    return what.substr(start, what.size() - start - tail.size());
  }
  return "(no error)";
}

}  // namespace test_support

#endif  // TESTING_ERROR_TEXT_H_

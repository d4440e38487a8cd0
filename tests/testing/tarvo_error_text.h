// tarvo_check_text(fn): the text of the tarvo::CheckException that fn
// throws ("file:line <condition> check failed"), or "(no error)" when it
// returns. tarvo_check_condition(fn): only the condition of that text.

#ifndef TESTING_TARVO_ERROR_TEXT_H_
#define TESTING_TARVO_ERROR_TEXT_H_

#include <string>

#include "tarvo/error.h"

namespace test_support {

template <typename Fn>
std::string tarvo_check_text(Fn fn) {
  try {
    fn();
  } catch (const tarvo::CheckException& e) {
    return e.what();
  }
  return "(no error)";
}

template <typename Fn>
std::string tarvo_check_condition(Fn fn) {
  std::string what = tarvo_check_text(fn);
  const std::string tail = " check failed";
  if (what.size() < tail.size() || what.compare(what.size() - tail.size(), tail.size(), tail) != 0)
    return what;
  size_t start = what.find(' ') + 1;
  return what.substr(start, what.size() - start - tail.size());
}

}  // namespace test_support

#endif  // TESTING_TARVO_ERROR_TEXT_H_

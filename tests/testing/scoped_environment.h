// An environment variable set (or unset) for a scope, and put back as it was
// when the scope ends.
//
//   test_support::ScopedEnvironment config("XDG_CONFIG_HOME", "/tmp/x/config");
//   test_support::ScopedEnvironment no_display("DISPLAY", nullptr);  // unset

#ifndef TESTING_SCOPED_ENVIRONMENT_H_
#define TESTING_SCOPED_ENVIRONMENT_H_

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace test_support {

class ScopedEnvironment {
 public:
  // `value` nullptr unsets the variable.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ScopedEnvironment(const char* name, const std::string& value) : ScopedEnvironment(name, value.c_str()) {}
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace test_support

#endif  // TESTING_SCOPED_ENVIRONMENT_H_

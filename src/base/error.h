// base::CheckException: what a failed check of a system call or an argument
// throws. Its text is "{file}:{line} {expression} check failed"; the moment
// one is constructed it writes that text as an ERROR record, so a caught
// exception still leaves its trace. Copies write nothing.
//
//   BASE_CHECK(clock_gettime(CLOCK_MONOTONIC, &ts) == 0);

#ifndef BASE_ERROR_H_
#define BASE_ERROR_H_

#include <exception>
#include <string>

namespace base {

class CheckException : public std::exception {
 public:
  CheckException(const char* expression, const char* file, int line);
  CheckException(const CheckException& other) = default;
  ~CheckException() override;

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Writes `text` as an ERROR record attributed to file:line, then throws
// std::runtime_error with the same text: the form of the errors that bad
// input (a damaged archive, an unknown asset) reports.
[[noreturn]] void throw_runtime_error(const std::string& text, const char* file, int line);

}  // namespace base

// Throws base::CheckException naming the condition, file and line when the
// condition does not hold.
#define BASE_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : throw ::base::CheckException(#condition, __FILE__, __LINE__))

// Writes the ERROR record `text` and throws std::runtime_error(text).
#define BASE_THROW_RUNTIME_ERROR(text) ::base::throw_runtime_error((text), __FILE__, __LINE__)

#endif  // BASE_ERROR_H_

// base::UVException: what a failed libuv call throws. Its text is
// "{file}:{line} {call} returned {code} ({libuv's text for the code})"; it is
// logged as an ERROR record when constructed.
//
//   UV_CHECK(uv_pipe_bind(&pipe_, name_.c_str()));

#ifndef BASE_UV_ERROR_H_
#define BASE_UV_ERROR_H_

#include <exception>
#include <string>

namespace base {

class UVException : public std::exception {
 public:
  UVException(const char* call, int error, const char* file, int line);
  UVException(const UVException& other) = default;
  ~UVException() override;

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace base

// Evaluates a libuv call once and throws base::UVException when it returns a
// negative error code.
#define UV_CHECK(call)                                                                                \
  do {                                                                                                \
    int uv_check_result_ = (call);                                                                    \
    if (uv_check_result_ < 0) throw ::base::UVException(#call, uv_check_result_, __FILE__, __LINE__); \
  } while (0)

#endif  // BASE_UV_ERROR_H_

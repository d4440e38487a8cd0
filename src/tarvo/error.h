// tarvo::CheckException: what a failed check in the benchmark's own code
// throws (workload identifiers, the device catalogue, parallel_for, the
// workloads, the benchmark engine). Its text is "{file}:{line} {condition}
// check failed"; constructing one writes that text as an ERROR record, so a
// failed check leaves its trace even when nobody catches it. Copies made
// while the exception travels write nothing.
//
// It is a type of its own, distinct from base::CheckException: neither
// derives from the other.
//
//   TARVO_CHECK(!devices.empty() && "No available inference devices");

#ifndef TARVO_ERROR_H_
#define TARVO_ERROR_H_

#include <exception>
#include <string>

namespace tarvo {

class CheckException : public std::exception {
 public:
  CheckException(const char* condition, const char* file, int line);
  CheckException(const CheckException& other) = default;
  ~CheckException() override;

  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace tarvo

// Throws tarvo::CheckException naming the condition as written, the file and
// the line when the condition does not hold.
#define TARVO_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : throw ::tarvo::CheckException(#condition, __FILE__, __LINE__))

#endif  // TARVO_ERROR_H_

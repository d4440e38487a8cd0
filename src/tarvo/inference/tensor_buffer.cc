/*
 * Computes row-major strides, shape texts and element counts, and sizes TensorBuffer memory. A
 * buffer's constructor first settles its count, element size and byte size, checking each for
 * overflow before any memory exists. It then asks the interpreter for framework memory and, when
 * none is offered, falls back to a DefaultInterpreterAbstraction block aligned to
 * kTensorAlignment.
 */
#include "tarvo/inference/tensor_buffer.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/alloc.h"
#include "tarvo/inference/interpreter.h"

namespace tarvo {
namespace {

// The alignment of every block a buffer allocates for itself, passed to base::aligned_malloc.
constexpr uint64_t kTensorAlignment = 64;

}  // namespace

std::vector<int> row_major_strides(const std::vector<int>& shape) {
  std::vector<int> strides(shape.size());
  if (shape.empty()) return strides;
  strides.back() = 1;
  // Walks from the second-to-last index down to 0; the `i-- > 0` form keeps the unsigned index
  // from wrapping. [1, 224, 224, 3] gives 3, then 672, then 150528. A negative dimension just
  // gives negative strides: [1, -1, 4] gives [-4, 4, 1].
  for (size_t i = shape.size() - 1; i-- > 0;) {
    if (__builtin_mul_overflow(shape[i + 1], strides[i + 1], &strides[i]))
      throw std::length_error(fmt::format("Shape {} has strides beyond 32 bits", shape_text(shape)));
  }
  return strides;
}

std::string shape_text(const std::vector<int>& shape) { return fmt::format("[{}]", fmt::join(shape, ", ")); }

TensorDescription::TensorDescription(std::string name, int index, int data_type, std::vector<int> shape,
                                     std::vector<int> strides, int64_t minimum_count)
    : name_(std::move(name)),
      index_(index),
      data_type_(data_type),
      shape_(std::move(shape)),
      strides_(std::move(strides)),
      minimum_count_(minimum_count) {}

int64_t TensorDescription::element_count() const {
  // An empty shape counts 0 elements, not 1, so a scalar buffer holds none.
  if (shape_.empty()) return 0;
  int64_t count = 1;
  for (int dimension : shape_) {
    // The product is checked for overflow in 64 bits. Negative dimensions pass through, so [1, -1,
    // 4] gives -4.
    if (__builtin_mul_overflow(count, int64_t{dimension}, &count))
      throw std::length_error(fmt::format("Tensor \"{}\" of shape {} has more elements than 64 bits count",
                                          name_, shape_text(shape_)));
  }
  return count;
}

bool TensorDescription::has_dynamic_dimension() const {
  return std::any_of(shape_.begin(), shape_.end(), [](int dimension) { return dimension < 0; });
}

TensorBuffer::TensorBuffer(const TensorDescription& description, Interpreter* interpreter) {
  // A negative dimension makes the shape's count meaningless (two of them even multiply to a
  // positive), so only a positive minimum count can size the buffer.
  if (description.has_dynamic_dimension()) {
    if (description.minimum_count() <= 0)
      throw std::invalid_argument(
          fmt::format("Tensor \"{}\" has a dynamic dimension in its shape {}; a buffer "
                      "needs every dimension fixed",
                      description.name(), shape_text(description.shape())));
    count_ = description.minimum_count();
  } else {
    // A fixed shape takes the larger of its own count and the minimum: [2, 2] with a minimum of 10
    // gives 10.
    count_ = std::max(description.element_count(), description.minimum_count());
  }
  // An unknown type gives an element size of 0 and so 0 bytes, with no error here.
  element_size_ = data_type_size(description.data_type());
  data_type_ = description.data_type();
  // Checked before any allocation. [2^30, 2^30, 4] has 2^62 elements, and times 4 bytes that
  // overflows int64.
  if (__builtin_mul_overflow(count_, int64_t{element_size_}, &bytes_))
    throw std::length_error(fmt::format("Tensor \"{}\" of shape {} has more bytes than 64 bits count",
                                        description.name(), shape_text(description.shape())));

  // The interpreter may return null to decline. The next check then gives the buffer a block of
  // bytes_ of its own.
  if (interpreter != nullptr) abstraction_ = interpreter->create_abstraction(description);
  if (!abstraction_)
    abstraction_ = std::make_unique<DefaultInterpreterAbstraction>(static_cast<uint64_t>(bytes_));
}

TensorBuffer::~TensorBuffer() = default;

DefaultInterpreterAbstraction::DefaultInterpreterAbstraction(uint64_t bytes)
    : block_(base::aligned_malloc(bytes, kTensorAlignment)) {
  // A null block becomes std::bad_alloc, so no buffer exists without memory.
  if (block_ == nullptr) throw std::bad_alloc();
}

// Freed with aligned_free, to match aligned_malloc.
DefaultInterpreterAbstraction::~DefaultInterpreterAbstraction() { base::aligned_free(block_); }

}  // namespace tarvo

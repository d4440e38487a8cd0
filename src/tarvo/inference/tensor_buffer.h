// Tensor descriptions and tensor buffers.
//
// A TensorDescription names one input or output of a loaded model: its name,
// its position as the framework reports it, its element type (DataType), its
// shape (outermost dimension first, -1 for a dynamic dimension) and the
// row-major strides of that shape. Interpreters fill them in initialize();
// workloads copy them.
//
// A TensorBuffer is the memory of one tensor, sized from a description once
// and never resized. The memory sits behind InterpreterAbstraction, so an
// interpreter can hand out memory its framework owns; otherwise the buffer
// allocates a 64-byte aligned block of its own (DefaultInterpreterAbstraction),
// which is not cleared. Workloads make buffers with std::make_shared and pass
// raw pointers to Interpreter::run.
//
// Element counts and byte sizes are 64-bit. A buffer refuses, before any
// memory exists, a shape it cannot hold: a dynamic (negative) dimension
// without a minimum count, or more elements than 64 bits count; a failed
// allocation throws std::bad_alloc. Nobody writes into a buffer that does
// not exist.

#ifndef TARVO_INFERENCE_TENSOR_BUFFER_H_
#define TARVO_INFERENCE_TENSOR_BUFFER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/inference/data_type.h"

namespace tarvo {

class Interpreter;

// The row-major element strides of `shape`: the last is 1, each other one
// the product of the dimensions after it ([1, 224, 224, 3] gives
// [150528, 672, 3, 1]); an empty shape gives an empty vector. Throws
// std::length_error when a stride does not fit in an int.
std::vector<int> row_major_strides(const std::vector<int>& shape);

// "[1, -1, 4]": a shape as error texts and logs show it.
std::string shape_text(const std::vector<int>& shape);

class TensorDescription {
 public:
  TensorDescription() = default;
  TensorDescription(std::string name, int index, int data_type, std::vector<int> shape,
                    std::vector<int> strides, int64_t minimum_count = 0);

  const std::string& name() const { return name_; }
  int index() const { return index_; }
  int data_type() const { return data_type_; }
  const std::vector<int>& shape() const { return shape_; }
  const std::vector<int>& strides() const { return strides_; }
  // Lower bound on the element count of a buffer made from this description.
  int64_t minimum_count() const { return minimum_count_; }

  // The product of the dimensions, 0 for an empty shape (a scalar counts no
  // elements here). Negative when an odd number of dimensions is dynamic.
  // Throws std::length_error when the product does not fit in 64 bits.
  int64_t element_count() const;
  // True when a dimension is negative (dynamic).
  bool has_dynamic_dimension() const;

  friend bool operator==(const TensorDescription&, const TensorDescription&) = default;

 private:
  std::string name_;
  int index_ = 0;
  int data_type_ = 0;
  std::vector<int> shape_;
  std::vector<int> strides_;
  int64_t minimum_count_ = 0;
};

class TensorBuffer {
 public:
  // Where a buffer's memory lives. Deleted through the virtual destructor
  // when the buffer goes.
  class InterpreterAbstraction {
   public:
    virtual ~InterpreterAbstraction() = default;
    // The first byte of the tensor's memory; asked at every use, because a
    // framework may move it.
    virtual void* data() = 0;
  };

  // A buffer for `description`. The element count is the larger of the
  // description's element count and its minimum count. When `interpreter`
  // is not null its create_abstraction supplies the memory, if it offers
  // any; otherwise the buffer allocates element size × count bytes aligned
  // to 64. An element type outside 1 to 4 gives a buffer of 0 bytes, which
  // an interpreter then refuses to run over.
  // Throws std::invalid_argument for a dynamic dimension (unless a minimum
  // count gives the size), std::length_error for a size beyond 64 bits and
  // std::bad_alloc when the memory cannot be had.
  TensorBuffer(const TensorDescription& description, Interpreter* interpreter);
  TensorBuffer(const TensorBuffer&) = delete;
  TensorBuffer& operator=(const TensorBuffer&) = delete;
  ~TensorBuffer();

  void* data() { return abstraction_->data(); }
  int64_t count() const { return count_; }
  int element_size() const { return element_size_; }
  int data_type() const { return data_type_; }
  int64_t bytes() const { return bytes_; }
  InterpreterAbstraction* abstraction() const { return abstraction_.get(); }

 private:
  int64_t count_ = 0;
  int element_size_ = 0;
  int data_type_ = 0;
  int64_t bytes_ = 0;
  std::unique_ptr<InterpreterAbstraction> abstraction_;
};

// Memory of the buffer's own: one block from base::aligned_malloc.
class DefaultInterpreterAbstraction : public TensorBuffer::InterpreterAbstraction {
 public:
  // Allocates `bytes` uncleared bytes aligned to 64 (a block even for 0
  // bytes); throws std::bad_alloc when the heap cannot give them.
  explicit DefaultInterpreterAbstraction(uint64_t bytes);
  DefaultInterpreterAbstraction(const DefaultInterpreterAbstraction&) = delete;
  DefaultInterpreterAbstraction& operator=(const DefaultInterpreterAbstraction&) = delete;
  ~DefaultInterpreterAbstraction() override;

  void* data() override { return block_; }

 private:
  void* block_;
};

}  // namespace tarvo

#endif  // TARVO_INFERENCE_TENSOR_BUFFER_H_

/*
 * Tests how TensorBuffer sizes itself across shapes and element types, row-major strides, and the
 * refusal of dynamic and oversized shapes. describe builds a description named t whose strides
 * come from row_major_strides. An interpreter that may or may not offer framework memory counts
 * live abstractions. It shows that a buffer uses offered memory and releases it with the last
 * shared_ptr, and that the buffer allocates its own block when memory is declined.
 */
#include "tarvo/inference/tensor_buffer.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tarvo/inference/interpreter.h"

namespace tarvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TensorDescription describe(std::vector<int> shape, int data_type, int64_t minimum_count = 0) {
  // The strides are computed before the shape is moved into the description.
  std::vector<int> strides = row_major_strides(shape);
  return TensorDescription("t", 0, data_type, std::move(shape), std::move(strides), minimum_count);
}

// 150528 is 1·224·224·3, and bytes are the count times the element size; unknown types 0 and 5
// have size 0. An empty shape and a shape with a 0 dimension both count 0, yet data() is still
// non-null and 64-aligned.
TEST(TensorBufferTest, SizesFollowShapeAndElementType) {
  struct Case {
    std::vector<int> shape;
    int data_type;
    int64_t count;
    int element_size;
    int64_t bytes;
  } cases[] = {
      {{1, 224, 224, 3}, kDataTypeFloat32, 150528, 4, 602112},
      {{1, 224, 224, 3}, kDataTypeInt32, 150528, 4, 602112},
      {{1, 224, 224, 3}, kDataTypeFloat16, 150528, 2, 301056},
      {{1, 224, 224, 3}, kDataTypeInt8, 150528, 1, 150528},
      {{1, 224, 224, 3}, 0, 150528, 0, 0},  // a type the reader did not know
      {{1, 224, 224, 3}, 5, 150528, 0, 0},
      {{}, kDataTypeFloat32, 0, 4, 0},  // a scalar counts no elements
      {{2, 0, 3}, kDataTypeFloat32, 0, 4, 0},
  };
  for (const Case& c : cases) {
    TensorBuffer buffer(describe(c.shape, c.data_type), nullptr);
    SCOPED_TRACE(shape_text(c.shape) + " type " + std::to_string(c.data_type));
    EXPECT_EQ(buffer.count(), c.count);
    EXPECT_EQ(buffer.element_size(), c.element_size);
    EXPECT_EQ(buffer.data_type(), c.data_type);
    EXPECT_EQ(buffer.bytes(), c.bytes);
    ASSERT_NE(buffer.data(), nullptr);  // a block even for 0 bytes
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % 64, 0u);
  }
}

TEST(TensorBufferTest, StridesAreRowMajor) {
  EXPECT_THAT(row_major_strides({1, 224, 224, 3}), ElementsAre(150528, 672, 3, 1));
  EXPECT_THAT(row_major_strides({7}), ElementsAre(1));
  EXPECT_THAT(row_major_strides({}), ElementsAre());
  // A dynamic dimension is not refused here; it only makes the strides above it negative.
  EXPECT_THAT(row_major_strides({1, -1, 4}), ElementsAre(-4, 4, 1));
  // 65536 × 65536 is 2^32, beyond an int, so the outermost stride overflows.
  EXPECT_THROW(row_major_strides({2, 65536, 65536}), std::length_error);
}

TEST(TensorBufferTest, DynamicDimensionIsRefusedUnlessAMinimumCountSizesIt) {
  TensorDescription dynamic = describe({1, -1, 4}, kDataTypeFloat32);
  // 1 × -1 × 4: one dynamic dimension makes the count negative.
  EXPECT_EQ(dynamic.element_count(), -4);
  try {
    TensorBuffer buffer(dynamic, nullptr);
    FAIL() << "a buffer of " << buffer.count() << " elements";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "Tensor \"t\" has a dynamic dimension in its shape [1, -1, 4]; a buffer needs every "
                 "dimension fixed");
  }
  // Two dynamic dimensions multiply to a positive count; still refused.
  EXPECT_THROW(TensorBuffer(describe({-1, -1}, kDataTypeFloat32), nullptr), std::invalid_argument);

  // A minimum count of 8 sizes the dynamic shape: 8 float32 elements, so 32 bytes.
  TensorBuffer sized(describe({1, -1, 4}, kDataTypeFloat32, 8), nullptr);
  EXPECT_EQ(sized.count(), 8);
  EXPECT_EQ(sized.bytes(), 32);
  // A minimum count above the shape's own count wins too.
  EXPECT_EQ(TensorBuffer(describe({2, 2}, kDataTypeInt8, 10), nullptr).count(), 10);
}

TEST(TensorBufferTest, SizesBeyond64BitsAndFailedAllocationsAreRefused) {
  const int big = 1 << 30;
  // 2^32 elements exceeds an int but fits in 64 bits.
  EXPECT_EQ(describe({65536, 65536}, kDataTypeInt8).element_count(), int64_t{1} << 32);
  // INT_MAX cubed is about 2^93, beyond 64 bits.
  EXPECT_THROW(describe({INT_MAX, INT_MAX, INT_MAX}, kDataTypeInt8).element_count(), std::length_error);
  try {
    // Empty strides are accepted, since only the shape sizes the buffer. 2^62 elements times 4
    // bytes overflows.
    TensorBuffer buffer(TensorDescription("x", 0, kDataTypeFloat32, {big, big, 4}, {}), nullptr);
    FAIL() << "a buffer of " << buffer.bytes() << " bytes";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(),
                 "Tensor \"x\" of shape [1073741824, 1073741824, 4] has more bytes than 64 bits count");
  }
  // Here it is the allocation itself that fails, and it surfaces as bad_alloc.
  EXPECT_THROW(DefaultInterpreterAbstraction(UINT64_MAX), std::bad_alloc);
}

// Counts the framework memory it hands out and takes back.
class CountingAbstraction : public TensorBuffer::InterpreterAbstraction {
 public:
  // The counter goes up on creation and down on destruction, so it equals the number of
  // abstractions alive.
  explicit CountingAbstraction(int* live) : live_(live) { ++*live_; }
  ~CountingAbstraction() override { --*live_; }
  void* data() override { return storage_; }

 private:
  int* live_;
  char storage_[16] = {};
};

class FrameworkMemoryInterpreter : public Interpreter {
 public:
  explicit FrameworkMemoryInterpreter(bool offers) : Interpreter(InterpreterOptions()), offers_(offers) {}
  bool initialize() override { return true; }
  bool run(const std::vector<TensorBuffer*>&, const std::vector<TensorBuffer*>&) override { return true; }
  std::unique_ptr<TensorBuffer::InterpreterAbstraction> create_abstraction(
      const TensorDescription&) override {
    // Returning null declines, so the buffer allocates its own memory.
    if (!offers_) return nullptr;
    return std::make_unique<CountingAbstraction>(&live);
  }

  int live = 0;

 private:
  bool offers_;
};

TEST(TensorBufferTest, InterpreterMemoryIsUsedWhenOfferedAndReleasedWithTheLastReference) {
  FrameworkMemoryInterpreter offers(true);
  auto buffer = std::make_shared<TensorBuffer>(describe({2, 2}, kDataTypeFloat32), &offers);
  EXPECT_EQ(offers.live, 1);
  EXPECT_NE(dynamic_cast<CountingAbstraction*>(buffer->abstraction()), nullptr);
  // bytes comes from the description (4 float32 elements), not from the 16-byte storage.
  EXPECT_EQ(buffer->bytes(), 16);
  // The abstraction lives as long as any copy of the shared_ptr: dropping the first copy keeps it,
  // and dropping the second frees it.
  auto second = buffer;
  buffer.reset();
  EXPECT_EQ(offers.live, 1);
  second.reset();
  EXPECT_EQ(offers.live, 0);

  FrameworkMemoryInterpreter declines(false);
  TensorBuffer own(describe({2, 2}, kDataTypeFloat32), &declines);
  EXPECT_NE(dynamic_cast<DefaultInterpreterAbstraction*>(own.abstraction()), nullptr);
}

}  // namespace
}  // namespace tarvo

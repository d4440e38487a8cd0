// DataType: the element type of a tensor. The values are fixed: they are
// stored in interpreter options, tensor descriptions and the per-precision
// scores of result documents, and a workload id's precision digit maps onto
// 1, 3 and 4 (workload_id.h).

#ifndef TARVO_INFERENCE_DATA_TYPE_H_
#define TARVO_INFERENCE_DATA_TYPE_H_

namespace tarvo {

enum DataType : int {
  kDataTypeFloat32 = 1,  // 32-bit IEEE float, single precision ("SP")
  kDataTypeInt32 = 2,    // 32-bit signed integer (token ids)
  kDataTypeFloat16 = 3,  // 16-bit IEEE float, half precision ("HP")
  kDataTypeInt8 = 4,     // 8-bit integer, quantized models ("Q")
};

// Bytes per element: 4, 4, 2 and 1 for the four types; 0 for any other value
// (0 is what a reader stores for an element type it does not know).
int data_type_size(int data_type);

}  // namespace tarvo

#endif  // TARVO_INFERENCE_DATA_TYPE_H_

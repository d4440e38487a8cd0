/*
 * Returns each DataType's element width in bytes; any integer outside the enum gets 0.
 */
#include "tarvo/inference/data_type.h"

namespace tarvo {

int data_type_size(int data_type) {
  switch (data_type) {
    case kDataTypeFloat32:
    case kDataTypeInt32:
      return 4;
    case kDataTypeFloat16:
      return 2;
    case kDataTypeInt8:
      return 1;
    default:
      return 0;
  }
}

}  // namespace tarvo

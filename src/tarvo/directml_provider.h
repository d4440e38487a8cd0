// Appending the DirectML execution provider to ONNX Runtime session options:
// the one platform call of the ONNX Runtime interpreter. DirectML exists
// only on Windows; on this platform the call fails like any provider that
// ONNX Runtime cannot load, with a status whose text is "DirectML execution
// provider is not available on this platform".

#ifndef TARVO_DIRECTML_PROVIDER_H_
#define TARVO_DIRECTML_PROVIDER_H_

#include <onnxruntime_c_api.h>

namespace tarvo {

// Appends DirectML on the display adapter `device` (its enumeration index).
// Null on success; otherwise a status the caller owns.
OrtStatus* append_directml_provider(const OrtApi* ort, OrtSessionOptions* session_options, int device);

}  // namespace tarvo

#endif  // TARVO_DIRECTML_PROVIDER_H_

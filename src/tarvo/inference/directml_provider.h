// The platform calls of DirectML, ONNX Runtime's Windows-only execution
// provider: appending it to session options, and the list of display
// adapters it could run on. On this platform there are no such adapters and
// appending fails like any provider that ONNX Runtime cannot load, with a
// status whose text is "DirectML execution provider is not available on
// this platform".

#ifndef TARVO_INFERENCE_DIRECTML_PROVIDER_H_
#define TARVO_INFERENCE_DIRECTML_PROVIDER_H_

#include <onnxruntime_c_api.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

// Appends DirectML on the display adapter `device` (its enumeration index).
// Null on success; otherwise a status the caller owns.
OrtStatus* append_directml_provider(const OrtApi* ort, OrtSessionOptions* session_options, int device);

// What the adapter enumeration tells of one display adapter.
struct AdapterDescription {
  int index = 0;  // enumeration order
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  uint32_t flags = 0;
  std::wstring description;
};

// The display adapters in enumeration order; empty here.
std::vector<AdapterDescription> display_adapters();

}  // namespace tarvo

#endif  // TARVO_INFERENCE_DIRECTML_PROVIDER_H_

/*
 * Answers the DirectML calls where DirectML is absent: appending always returns a not-implemented
 * status the caller owns, and no adapters are listed.
 */
#include "tarvo/inference/directml_provider.h"

namespace tarvo {

OrtStatus* append_directml_provider(const OrtApi* ort, OrtSessionOptions* /*session_options*/,
                                    int /*device*/) {
  return ort->CreateStatus(ORT_NOT_IMPLEMENTED,
                           "DirectML execution provider is not available on this platform");
}

std::vector<AdapterDescription> display_adapters() { return {}; }

}  // namespace tarvo

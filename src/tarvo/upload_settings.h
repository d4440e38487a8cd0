// The results service that uploads go to. Both values belong to the service
// and are build settings (CMake cache: ORVALIS_RESULTS_HOST,
// ORVALIS_RESULTS_KEY), so a build for a real service sets them without a
// change to the code; the defaults name no real service.

#ifndef TARVO_UPLOAD_SETTINGS_H_
#define TARVO_UPLOAD_SETTINGS_H_

#include <string>

namespace tarvo {

// The service's host ("name" or "name:port").
std::string results_service_host();
// The 8-character key of the upload digest.
std::string results_service_key();

}  // namespace tarvo

#endif  // TARVO_UPLOAD_SETTINGS_H_

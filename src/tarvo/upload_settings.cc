/*
 * Returns the results-service host and key from two build-defined macros; the build stops when
 * either is undefined.
 */
#include "tarvo/upload_settings.h"

#if !defined(ORVALIS_RESULTS_HOST) || !defined(ORVALIS_RESULTS_KEY)
#error "the build defines ORVALIS_RESULTS_HOST and ORVALIS_RESULTS_KEY (src/tarvo/CMakeLists.txt)"
#endif

namespace tarvo {

std::string results_service_host() { return ORVALIS_RESULTS_HOST; }

std::string results_service_key() { return ORVALIS_RESULTS_KEY; }

}  // namespace tarvo

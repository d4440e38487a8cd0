// The inference device catalogue (inference/inference_device.h) as the
// console prints it for --ai-list and --ai-list-json.

#ifndef TARVO_CONSOLE_INFERENCE_CATALOGUE_H_
#define TARVO_CONSOLE_INFERENCE_CATALOGUE_H_

#include <ostream>
#include <string>

namespace tarvo {

// The catalogue as a console table: a header row "Framework", "ID",
// "Backend", "ID", "Device", "ID", then one row per device of each offered
// backend of each framework.
void print_inference_catalogue(std::ostream& out);
// The catalogue as JSON text: {"frameworks": [{"backends": [{"devices":
// [{"id", "name"}], "id", "name"}], "id", "name"}]}, keys sorted, two-space
// indentation.
std::string inference_catalogue_json();

}  // namespace tarvo

#endif  // TARVO_CONSOLE_INFERENCE_CATALOGUE_H_

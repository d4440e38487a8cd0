/*
 * Renders the inference device catalogue in two forms from the same three nested queries: each
 * framework, each of its backends, then each backend's devices. The table adds one row per device,
 * so a framework or backend with no devices adds no row. The JSON form keeps every framework and
 * backend, even with empty "backends" or "devices" arrays.
 */
#include "tarvo/console/inference_catalogue.h"

#include <cstdlib>
#include <memory>

#include <jansson.h>

#include "base/json_value.h"
#include "base/string_util.h"
#include "tarvo/console/text_table.h"
#include "tarvo/inference/inference_device.h"

namespace tarvo {

void print_inference_catalogue(std::ostream& out) {
  TextTable table;
  table.add_row({"Framework", "ID", "Backend", "ID", "Device", "ID"});
  // Rows appear in the order the three queries return their IDs.
  for (int framework : available_frameworks())
    for (int backend : available_backends(framework))
      for (int device : available_devices(framework, backend))
        table.add_row({framework_name(framework), std::to_string(framework), backend_name(framework, backend),
                       std::to_string(backend), device_name(framework, backend, device),
                       std::to_string(device)});
  out << table.to_string();
}

std::string inference_catalogue_json() {
  using base::JSONValue;
  // Builds the shared {"id", "name"} object, with the name turned into valid UTF-8 because jansson
  // does not accept other strings.
  auto named = [](int id, const std::string& name) {
    JSONValue object = JSONValue::make_object();
    object.object_set("id", JSONValue::make_integer(id));
    object.object_set("name", JSONValue::make_string(base::to_valid_utf8(name)));
    return object;
  };
  JSONValue frameworks = JSONValue::make_array();
  for (int framework : available_frameworks()) {
    JSONValue backends = JSONValue::make_array();
    for (int backend : available_backends(framework)) {
      JSONValue devices = JSONValue::make_array();
      for (int device : available_devices(framework, backend))
        devices.array_append(named(device, device_name(framework, backend, device)));
      // Attached after its devices array is filled.
      JSONValue backend_object = named(backend, backend_name(framework, backend));
      backend_object.object_set("devices", devices);
      backends.array_append(backend_object);
    }
    JSONValue framework_object = named(framework, framework_name(framework));
    framework_object.object_set("backends", backends);
    frameworks.array_append(framework_object);
  }
  JSONValue root = JSONValue::make_object();
  root.object_set("frameworks", frameworks);
  // json_dumps returns a malloc'd string, released here with free; key sorting puts "backends" and
  // "devices" ahead of "id" and "name".
  std::unique_ptr<char, decltype(&free)> text(json_dumps(root.get(), JSON_INDENT(2) | JSON_SORT_KEYS), &free);
  // A null result from json_dumps yields an empty string.
  return text ? std::string(text.get()) : std::string();
}

}  // namespace tarvo

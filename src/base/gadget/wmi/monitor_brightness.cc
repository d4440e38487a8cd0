/*
 * Sets the brightness by a chain of calls on the ROOT\WMI services. It takes the methods class,
 * then its WmiSetBrightness signature, spawns and fills the input, takes the first instance of the
 * class, and runs the method on that instance's __PATH. Each fetched object is held in a
 * shared_ptr that calls release(), so an exception thrown halfway releases every object fetched so
 * far.
 */
#include "base/gadget/wmi/monitor_brightness.h"

#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "base/gadget/wmi/wmi.h"

namespace wmi {
namespace {

// Releases a held object; never throws.
struct WmiObjectDeleter {
  void operator()(Object* object) const noexcept {
    // std::shared_ptr calls its deleter even when it holds a null pointer, hence this test.
    if (object != nullptr) object->release();
  }
};

using SharedObject = std::shared_ptr<Object>;

SharedObject hold(Object* object) { return SharedObject(object, WmiObjectDeleter()); }

// Any non-zero result becomes a CallError carrying that result.
void check(HResult result) {
  if (result != kNoError) throw CallError(result);
}

constexpr char kMethodsClass[] = "WmiMonitorBrightnessMethods";
constexpr char kSetMethod[] = "WmiSetBrightness";

}  // namespace

MonitorBrightness::MonitorBrightness() = default;
MonitorBrightness::~MonitorBrightness() = default;

void MonitorBrightness::set_brightness(uint8_t level, int32_t timeout) {
  Services* wmi_services = services(kNamespaceWmi);
  if (wmi_services == nullptr) throw CallError(kTransportFailure);

  Object* raw = nullptr;
  check(wmi_services->get_object(kMethodsClass, &raw));
  SharedObject methods_class = hold(raw);
  if (methods_class == nullptr) throw std::runtime_error("Failed to get brightness methods from WMI");

  raw = nullptr;
  check(methods_class->get_method(kSetMethod, &raw));
  SharedObject signature = hold(raw);
  if (signature == nullptr) throw CallError(kNotFound);
  raw = nullptr;
  check(signature->spawn_instance(&raw));
  SharedObject input = hold(raw);

  check(input->put("Timeout", Variant::from_int32(timeout)));
  check(input->put("Brightness", Variant::from_uint8(level)));

  std::unique_ptr<Enumerator> enumerator;
  check(wmi_services->exec_query("WQL", fmt::format("SELECT * FROM {}", kMethodsClass), &enumerator));
  // A query that succeeds without an enumerator or without an instance has
  // nothing to call the method on: an error, not a null object to use.
  if (enumerator == nullptr) throw CallError(kFailed);
  ObjectPtr first;
  bool found = enumerator->next(&first);
  enumerator.reset();
  if (!found) throw CallError(kNotFound);
  SharedObject monitor = hold(first.release());

  Variant path;
  check(monitor->get("__PATH", &path));
  // Without a text path there is no instance to name, so this counts as not found.
  if (path.type != kVariantText) throw CallError(kNotFound);
  // The method's own result is checked too, so an out-of-range level or an unwritable backlight
  // raises here.
  check(wmi_services->exec_method(path.text, kSetMethod, input.get()));
}

}  // namespace wmi

// The host class table: which management classes the machine answers, and
// from which of the host's files (host.h) each instance is read. A class
// joins the system by one row of the table in host_classes.cc and a reader
// function.
//
//   namespace   class                          source under the host root
//   ROOT\CIMV2  Win32_OperatingSystem          /etc/os-release (PRETTY_NAME)
//   ROOT\CIMV2  Win32_ComputerSystem           /sys/class/dmi/id sys_vendor, product_name
//   ROOT\CIMV2  Win32_BaseBoard                /sys/class/dmi/id board_*
//   ROOT\CIMV2  Win32_PhysicalMemory           SMBIOS type 17 structures
//   ROOT\CIMV2  Win32_Processor                cpufreq cpuinfo_max_freq; on ARM, /proc/cpuinfo
//                                              (Manufacturer, Name, Description)
//   ROOT\CIMV2  Win32_VideoController          /sys/class/drm/cardN + pci.ids
//   ROOT\CIMV2  Win32_Battery                  /sys/class/power_supply (system batteries)
//   ROOT\WMI    WmiMonitorBrightness           /sys/class/backlight
//   ROOT\WMI    WmiMonitorBrightnessMethods    /sys/class/backlight (WmiSetBrightness writes)
//   ROOT\WMI    MSSMBios_RawSMBiosTables       /sys/firmware/dmi/tables/DMI, else built
//                                              from /sys/class/dmi/id
//
// A class whose source is missing has no instances, except the two classes
// of the DMI data (Win32_ComputerSystem, Win32_BaseBoard): on a host without
// /sys/class/dmi/id (a virtual machine, a container) their queries fail, as
// they do where the management service cannot read the firmware's data. An
// attribute that cannot be read leaves its property out.

#ifndef BASE_GADGET_WMI_HOST_CLASSES_H_
#define BASE_GADGET_WMI_HOST_CLASSES_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/gadget/wmi/object.h"

namespace wmi {

using InstanceList = std::vector<ObjectPtr>;

struct HostClass {
  int namespace_index;
  const char* name;
  // Reads the instances from the host now.
  InstanceList (*instances)();
  // The class's methods; null for a class without any.
  std::vector<Method> (*methods)();
  // Runs one of its methods on an instance; null for a class without any.
  HResult (*exec_method)(const Object& instance, std::string_view method, const Object& in);
  // Whether the host has the class's source now; null for a class that is
  // always there. A query of a class whose source is missing fails
  // (kFailed) instead of giving no instance.
  bool (*source_present)();
};

// The row of a class (name compared without regard to ASCII case) in a
// namespace; null when the namespace has no such class.
const HostClass* find_host_class(int namespace_index, std::string_view name);

// Puts one more class in front of the table for the life of the object:
// a test's stand-in for a class whose values no fixture file can hold.
class ScopedHostClass {
 public:
  explicit ScopedHostClass(const HostClass* host_class);
  ~ScopedHostClass();
  ScopedHostClass(const ScopedHostClass&) = delete;
  ScopedHostClass& operator=(const ScopedHostClass&) = delete;

 private:
  const HostClass* host_class_;
};

// A new instance of a class whose relative path names it by one key
// property; the key property is its first property.
ObjectPtr new_instance(int namespace_index, const char* class_name, const char* key,
                       const std::string& key_value);

}  // namespace wmi

#endif  // BASE_GADGET_WMI_HOST_CLASSES_H_

// wmi::MonitorBrightness: sets the display's brightness through the method
// WmiSetBrightness of the class WmiMonitorBrightnessMethods in ROOT\WMI
// (answered by the host's backlight, see host_classes.h).

#ifndef BASE_GADGET_WMI_MONITOR_BRIGHTNESS_H_
#define BASE_GADGET_WMI_MONITOR_BRIGHTNESS_H_

#include <cstdint>

namespace wmi {

class MonitorBrightness {
 public:
  MonitorBrightness();
  ~MonitorBrightness();

  // Gives the first monitor the level (percent) and the timeout (seconds,
  // passed through). Throws wmi::CallError for every call that does not
  // return 0, also when there is no connection (WBEM_E_TRANSPORT_FAILURE) or
  // no monitor (WBEM_E_NOT_FOUND); std::runtime_error "Failed to get
  // brightness methods from WMI" when the class object is missing.
  void set_brightness(uint8_t level, int32_t timeout);
};

}  // namespace wmi

#endif  // BASE_GADGET_WMI_MONITOR_BRIGHTNESS_H_

// The host's display backlights: /sys/class/backlight/<name> with its
// brightness, actual_brightness, max_brightness and type attributes.
// Levels are given in percent of max_brightness.

#ifndef BASE_GADGET_HOST_BACKLIGHT_H_
#define BASE_GADGET_HOST_BACKLIGHT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gadget {

// Backlight names in the order a desktop would choose among them: type
// "firmware" first, then "platform", then "raw", then any other; by name
// within a type.
std::vector<std::string> backlight_names();

// The current level, 0..100 (actual_brightness, else brightness, rounded);
// nullopt when it cannot be read or max_brightness is not above 0.
std::optional<int> backlight_percent(std::string_view name);

// Sets the level (0..100, rounded to the device's steps) by writing its
// brightness attribute. 0 on success, else the errno: EINVAL for a level
// above 100 or an unreadable max_brightness, EACCES when we may not write.
[[nodiscard]] int set_backlight_percent(std::string_view name, int percent);

}  // namespace gadget

#endif  // BASE_GADGET_HOST_BACKLIGHT_H_

/*
 * Reads and writes sysfs backlight attributes through the host file helpers, converting between a
 * device's raw brightness scale and percent. Both percent functions check max_brightness first, so
 * a missing, zero or oversized maximum gives nullopt or EINVAL before any division.
 */
#include "base/gadget/host/backlight.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/gadget/host/host.h"

namespace gadget {
namespace {

std::string attribute_path(std::string_view name, const char* attribute) {
  return "/sys/class/backlight/" + std::string(name) + "/" + attribute;
}

std::optional<int64_t> max_brightness(std::string_view name) {
  std::optional<int64_t> max = read_host_integer(attribute_path(name, "max_brightness"));
  // Keeps level * max within int64 below.
  if (!max || *max <= 0 || *max > INT64_MAX / 100) return std::nullopt;
  return max;
}

int type_rank(std::string_view name) {
  std::optional<std::string> type = read_host_text(attribute_path(name, "type"));
  // An unreadable type is nullopt, which equals none of these texts, so it ranks 3 with the
  // unknown types.
  if (type == "firmware") return 0;
  if (type == "platform") return 1;
  if (type == "raw") return 2;
  return 3;
}

}  // namespace

std::vector<std::string> backlight_names() {
  std::vector<std::pair<int, std::string>> ranked;
  for (std::string& name : list_host_directory("/sys/class/backlight")) {
    int rank = type_rank(name);
    ranked.emplace_back(rank, std::move(name));
  }
  // The pairs sort by rank, then by name: a "platform" device named "b" (rank 1) comes before a
  // "raw" device named "a" (rank 2).
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> names;
  for (auto& entry : ranked) names.push_back(std::move(entry.second));
  return names;
}

std::optional<int> backlight_percent(std::string_view name) {
  std::optional<int64_t> max = max_brightness(name);
  if (!max) return std::nullopt;
  std::optional<int64_t> level = read_host_integer(attribute_path(name, "actual_brightness"));
  if (!level) level = read_host_integer(attribute_path(name, "brightness"));
  if (!level || *level < 0) return std::nullopt;
  // A level reported above the maximum is clamped, so the result never exceeds 100.
  int64_t clamped = std::min(*level, *max);
  // Adding max/2 rounds to the nearest percent: level 3 of max 7 gives (300 + 3) / 7 = 43.
  return static_cast<int>((clamped * 100 + *max / 2) / *max);
}

int set_backlight_percent(std::string_view name, int percent) {
  if (percent < 0 || percent > 100) return EINVAL;
  std::optional<int64_t> max = max_brightness(name);
  if (!max) return EINVAL;
  // This rounds to the nearest step: 50 percent of max 7 gives (350 + 50) / 100 = 4. The product
  // stays in int64 because max_brightness caps max at INT64_MAX / 100.
  int64_t level = (percent * *max + 50) / 100;
  return write_host_file(attribute_path(name, "brightness"), std::to_string(level));
}

}  // namespace gadget

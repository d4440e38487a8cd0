// CommandMap: a window's command handlers by command id, tested in the
// order they were added; the first handler for an id runs. Menus, ribbon
// buttons and accelerators all arrive here as the same integer ids.
//
//   map_.on(32781, [this] { destroy(); return 0; })
//       .on(32779, [] { return Application::instance_->OnExit(); });
//   if (auto result = map_.dispatch(id)) ...

#ifndef TARVO_WINDOWS_UI_COMMAND_MAP_H_
#define TARVO_WINDOWS_UI_COMMAND_MAP_H_

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ui {

class CommandMap {
 public:
  // A handler returns the command's result (0 for every command here).
  using Handler = std::function<int()>;

  CommandMap& on(int id, Handler handler) {
    entries_.emplace_back(id, std::move(handler));
    return *this;
  }

  // The result of the first handler for `id`; nullopt when none is mapped.
  std::optional<int> dispatch(int id) const {
    for (const auto& [entry_id, handler] : entries_)
      if (entry_id == id) return handler();
    return std::nullopt;
  }

  bool handles(int id) const {
    for (const auto& entry : entries_)
      if (entry.first == id) return true;
    return false;
  }

 private:
  std::vector<std::pair<int, Handler>> entries_;
};

}  // namespace ui

#endif  // TARVO_WINDOWS_UI_COMMAND_MAP_H_

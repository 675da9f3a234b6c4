// Operations find the main window by its caption, as the window itself is
// created by whichever front end runs; the front end registers it here.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "res/dialog_templates.h"
#include "window/window_services.h"

namespace kv {

inline constexpr std::string_view kMainWindowCaption = res::kMainDialog.caption;

class WindowDirectory {
 public:
  void add(std::string_view caption, WindowServices& window) {
    windows_[std::string(caption)] = &window;
  }
  void remove(std::string_view caption) { windows_.erase(std::string(caption)); }
  // nullptr when no window with this caption exists.
  WindowServices* find(std::string_view caption) const {
    const auto found = windows_.find(std::string(caption));
    return found == windows_.end() ? nullptr : found->second;
  }

 private:
  std::map<std::string, WindowServices*, std::less<>> windows_;
};

}  // namespace kv

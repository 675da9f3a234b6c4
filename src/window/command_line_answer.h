// What a window program answers on its command line instead of opening its
// window, the same on every platform.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace kv {

// The usage text for --help or -h, the version line for --version; nothing
// when the window is to open.
std::optional<std::string> commandLineAnswer(std::span<const std::string> args);

}  // namespace kv

// What a window program answers on its command line instead of opening its
// window, the same on every platform.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace kv {

struct CommandLineAnswer {
  // The program's exit status: 0 for an answer asked for, which goes to
  // standard output; 2 for wrong usage, told on standard error.
  int exitStatus = 0;
  std::string text;
};

// The usage text for --help or -h, the version line for --version, the
// problem for any other argument (the window takes none); nothing when the
// window is to open.
std::optional<CommandLineAnswer> commandLineAnswer(std::span<const std::string> args);

}  // namespace kv

#include "window/command_line_answer.h"

#include "kv_version.h"
#include "window/window_texts.h"

namespace kv {

std::optional<std::string> commandLineAnswer(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return window_text::kProgramUsage;
    if (arg == "--version")
      return std::string(window_text::kProgramName) + " " KVUPDATE_VERSION "\n";
  }
  return std::nullopt;
}

}  // namespace kv

#include "window/command_line_answer.h"

#include "kv_version.h"
#include "window/window_texts.h"

namespace kv {

std::optional<CommandLineAnswer> commandLineAnswer(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return CommandLineAnswer{0, window_text::kProgramUsage};
    if (arg == "--version")
      return CommandLineAnswer{0,
                               std::string(window_text::kProgramName) + " " KVUPDATE_VERSION "\n"};
  }
  // The problem on one line, then where to read more, as kvupdate-cli says it.
  if (!args.empty())
    return CommandLineAnswer{kWrongUsageStatus, std::string(window_text::kProgramName) +
                                                    ": unexpected argument '" + args.front() +
                                                    "'\n" + window_text::kTryHelp + "\n"};
  return std::nullopt;
}

}  // namespace kv

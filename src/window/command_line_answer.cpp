#include "window/command_line_answer.h"

#include <sstream>

#include "kv_version.h"
#include "options/program_options.h"
#include "text/messages.h"

namespace kv {

std::optional<CommandLineAnswer> commandLineAnswer(std::span<const std::string> args) {
  if (args.empty()) return std::nullopt;
  // The window takes no argument of its own: only --help and --version.
  options::ProgramOptions options(std::string(text::kProgramName),
                                  std::string(text::kProgramSummary), KVUPDATE_VERSION);
  std::ostringstream out, err;
  const auto status = options.parse(std::vector<std::string>(args.begin(), args.end()), out, err);
  if (!status) return std::nullopt;
  return CommandLineAnswer{*status, *status == options::kExitHelped ? out.str() : err.str()};
}

}  // namespace kv

// The command line of a kvupdate program. Each program declares its options on
// `app()`; parse() then answers --help and --version and refuses wrong usage
// the same way in every program: the problem on one line, then where to read
// more, and exit status 2.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kv::options {

inline constexpr int kExitHelped = 0;
inline constexpr int kExitUsage = 2;
// Every line of help fits a terminal of this width.
inline constexpr std::size_t kHelpColumns = 80;

// Tells wrong usage: "PROGRAM: problem", then where to read more. Returns
// kExitUsage.
int wrongUsage(std::ostream& err, std::string_view program, std::string_view problem);

// Refuses an empty value: `--device ""` names no port.
CLI::Validator notEmpty();

class ProgramOptions {
 public:
  ProgramOptions(std::string program, std::string summary, std::string version);

  CLI::App& app() { return app_; }
  std::string help() const { return app_.help(); }

  // Parses the arguments after the program's name. Returns the status to end
  // with when the program has nothing more to do: after --help or --version
  // (told on `out`), or after wrong usage (told on `err`).
  std::optional<int> parse(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err);

  // Wrong usage found after parsing, told as parse() tells its own.
  int usageError(std::ostream& err, std::string_view problem) const {
    return wrongUsage(err, program_, problem);
  }

 private:
  std::string program_;
  CLI::App app_;
};

// The values of several options in the order the user gave them, as
// "--com 3 --device /dev/ttyUSB0 --com 4" runs its ports in that order.
std::vector<std::pair<const CLI::Option*, std::string>> valuesInOrder(
    const CLI::App& app, const std::vector<const CLI::Option*>& options);

}  // namespace kv::options

// kvupdate-cli: the window's commands from a command line, for scripting,
// headless machines and tests. Field and status texts go to `out` one per
// line as they are written; message box texts go to `err`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/line_presenter.h"

namespace kv::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// `output`: where `out` goes; on a terminal long transfers show a progress bar
// in place of one line per block.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           Output output = Output::Stream);

}  // namespace kv::cli

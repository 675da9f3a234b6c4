// Where opening a port went wrong and what the system said, kept by the link
// so that the user can be told why, not only that it failed.
#pragma once

#include <filesystem>
#include <string>

namespace kv {

enum class OpenStep {
  None,          // the last open succeeded, or none was tried
  Resolve,       // no device node for the port at all
  Open,          // the system refused to open the node
  NotTerminal,   // the node is no terminal: a file, a folder, another device
  Exclusive,     // exclusive access could not be set, or another's was set (EBUSY)
  Lock,          // another program holds the port's lock
  LineSettings,  // the port refused the rate or the line settings
};

struct OpenFailure {
  OpenStep step = OpenStep::None;
  int error = 0;  // errno of the failing call, 0 when none was reported
  std::filesystem::path path;
};

// The failing step, the path and the system's error text, for traces.
// Implemented in open_failure_posix.cpp and open_failure_win32.cpp.
std::string describeSystemError(const OpenFailure& failure);

}  // namespace kv

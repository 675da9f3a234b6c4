// Turns the signals that end a terminal program (Ctrl+C, a closed terminal, a
// terminate request) into a stop request for the running command, for as long
// as the object lives, and keeps a closed output pipe from killing the
// process in the middle of an exchange with the device.
#pragma once

#include "link/stop_request.h"

namespace kv::cli {

class StopSignals {
 public:
  explicit StopSignals(StopRequest& stop);
  // Restores what the signals did before.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// The exit status of a command stopped by `reason` (a signal number): the
// shell's own convention, 128 + the signal.
int exitStatusForStop(int reason);

}  // namespace kv::cli

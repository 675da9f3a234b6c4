// Turns the signals that end a program (Ctrl+C, a closed terminal, a terminate
// request, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM) into a stop request for the
// running command, for as long as the object lives, and keeps a closed output
// pipe or a file size limit from killing the process in the middle of an
// exchange with the device. The handler only sets the request
// and, when asked to, writes the signal's number to a pipe that wakes an event
// loop; the work of stopping happens in ordinary code.
//
// On Windows the console's control events take the signals' place, with the
// same numbers and so the same exit statuses: Ctrl+C is SIGINT (130), closing
// the console window SIGHUP (129), Ctrl+Break SIGBREAK (149). Logging off and
// shutting down are SIGTERM (143): their console events reach services only,
// so a hidden window hears of them while the object lives.
// Implemented in stop_signals_posix.cpp and stop_signals_win32.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "process/stop_request.h"

namespace kv {

// The reason of a stop for logging off or shutting down (SIGTERM's number),
// whether a console event or the window's end of session brings it.
inline constexpr int kSessionEndStop = 15;
// How long a command takes at most to stop once asked: to its next safe
// point, the exit token and the line settling after it.
inline constexpr std::chrono::seconds kStopTimeLimit{3};

// Whom a signal tells: defined by each platform's implementation.
struct StopTargets;

class StopSignals {
 public:
  // `wakeFd`: the write end of a pipe to tell of each signal, or -1 (always
  // -1 on Windows).
  explicit StopSignals(StopRequest& stop, int wakeFd = -1);
  // Every request is told of each signal: one per command running at once,
  // as many as there are.
  explicit StopSignals(const std::vector<StopRequest*>& stops, int wakeFd = -1);
  // Restores what the signals did before.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::unique_ptr<const StopTargets> targets_;
};

// The exit status of a program stopped by `reason` (a signal number): the
// shell's own convention, 128 + the signal.
int exitStatusForStop(int reason);

// How a user stops a command on this platform and the exit statuses that
// follow, as whole lines for a usage text.
std::string_view stopUsage();

}  // namespace kv

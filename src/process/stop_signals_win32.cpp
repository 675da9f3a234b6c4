#include "process/stop_signals.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace kv {

struct StopTargets {
  std::vector<StopRequest*> stops;
};

namespace {

// The POSIX numbers of the signals these events stand for, so that a stopped
// command ends with the same status on either platform.
constexpr int kInterrupt = 2;  // SIGINT: Ctrl+C
constexpr int kHangUp = 1;     // SIGHUP: the console window closed
constexpr int kTerminate = kSessionEndStop;
constexpr int kBreak = 21;  // SIGBREAK: Ctrl+Break
constexpr int kSignalExitBase = 128;

// Every command running in this process, one per port, however many.
std::mutex targetsMutex;
const StopTargets* current = nullptr;
// Set when the command has stopped and the program is about to end.
HANDLE stoppedEvent = nullptr;

int reasonFor(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return kInterrupt;
    case CTRL_BREAK_EVENT:
      return kBreak;
    case CTRL_CLOSE_EVENT:
      return kHangUp;
    default:
      return kTerminate;
  }
}

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI requestStop(DWORD event) {
  {
    std::lock_guard lock(targetsMutex);
    if (!current) return FALSE;
    for (StopRequest* stop : current->stops) stop->request(reasonFor(event));
  }
  // For Ctrl+C and Ctrl+Break the program goes on and stops at its next safe
  // point. For the others the system ends the process as soon as the handler
  // returns, so the handler waits until the command has let the device go
  // (the system gives it a few seconds, then ends it anyway).
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(stoppedEvent, INFINITE);
  return TRUE;
}

}  // namespace

StopSignals::StopSignals(StopRequest& stop, int wakeFd) : StopSignals({&stop}, wakeFd) {}

// The handler runs on a thread of its own, not inside an interrupted one, so
// an ordinary lock is safe there.
StopSignals::StopSignals(const std::vector<StopRequest*>& stops, int)
    : targets_(new StopTargets{stops}) {
  stoppedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    std::lock_guard lock(targetsMutex);
    current = targets_.get();
  }
  SetConsoleCtrlHandler(requestStop, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(requestStop, FALSE);
  {
    std::lock_guard lock(targetsMutex);
    current = nullptr;
  }
  if (stoppedEvent) SetEvent(stoppedEvent);
}

int exitStatusForStop(int reason) {
  return kSignalExitBase + reason;
}

// Windows has no signals to name: its console's keys and window, with the
// statuses that their signal numbers give.
std::string_view stopUsage() {
  static_assert(kSignalExitBase + kInterrupt == 130 && kSignalExitBase + kBreak == 149 &&
                kSignalExitBase + kHangUp == 129);
  return "Ctrl+C, Ctrl+Break or closing the console window stops the command safely: a\n"
         "wait or a dump ends with the device out of update mode, an upload at its next\n"
         "block.\n"
         "Exit status: 0 the command succeeded, 1 it failed, 2 wrong usage; when stopped,\n"
         "130 for Ctrl+C, 149 for Ctrl+Break, 129 for a closed console window.\n";
}

}  // namespace kv

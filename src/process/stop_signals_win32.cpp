#include "process/stop_signals.h"

#include <windows.h>

#include <chrono>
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

// False when no command runs.
bool stopEveryCommand(int reason) {
  std::lock_guard lock(targetsMutex);
  if (!current) return false;
  for (StopRequest* stop : current->stops) stop->request(reason);
  return true;
}

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI requestStop(DWORD event) {
  if (!stopEveryCommand(reasonFor(event))) return FALSE;
  // For Ctrl+C and Ctrl+Break the program goes on and stops at its next safe
  // point. For the others the system ends the process as soon as the handler
  // returns, so the handler waits until the command has let the device go
  // (the system gives it a few seconds, then ends it anyway).
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(stoppedEvent, INFINITE);
  return TRUE;
}

// Windows tells a command-line program nothing of a log-off or a shutdown
// (the console's events for them reach services only) and ends it. A hidden
// top-level window hears of it, as every window does: while a command runs it
// holds the end off, saying why, and starts the stop at once, so that the
// exit token goes out whatever the user chooses next. The program ends by
// itself once the command has stopped.
constexpr wchar_t kSessionWindowClass[] = L"kvupdate-cli session";
constexpr wchar_t kSessionBlockReason[] =
    L"Stopping the command,the device is leaving update mode.";

LRESULT CALLBACK sessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      if (!stopEveryCommand(kTerminate)) return TRUE;
      ShutdownBlockReasonCreate(window, kSessionBlockReason);
      return FALSE;
    case WM_ENDSESSION:
      // Ended all the same: the process goes as soon as this returns.
      if (wParam) {
        stopEveryCommand(kTerminate);
        WaitForSingleObject(stoppedEvent, static_cast<DWORD>(std::chrono::milliseconds(
                                              kStopTimeLimit).count()));
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND sessionWindow = nullptr;

DWORD WINAPI runSessionWindow(LPVOID ready) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = sessionWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kSessionWindowClass;
  RegisterClassW(&windowClass);
  sessionWindow = CreateWindowExW(0, kSessionWindowClass, L"kvupdate-cli", WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, instance, nullptr);
  SetEvent(static_cast<HANDLE>(ready));
  MSG message;
  while (sessionWindow && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

HANDLE sessionThread = nullptr;

void openSessionWindow() {
  const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  sessionThread = CreateThread(nullptr, 0, runSessionWindow, ready, 0, nullptr);
  if (sessionThread) WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
}

void closeSessionWindow() {
  if (!sessionThread) return;
  if (sessionWindow) PostMessageW(sessionWindow, WM_CLOSE, 0, 0);
  WaitForSingleObject(sessionThread, INFINITE);
  CloseHandle(sessionThread);
  sessionThread = nullptr;
  sessionWindow = nullptr;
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
  openSessionWindow();
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(requestStop, FALSE);
  {
    std::lock_guard lock(targetsMutex);
    current = nullptr;
  }
  if (stoppedEvent) SetEvent(stoppedEvent);
  closeSessionWindow();
}

int exitStatusForStop(int reason) {
  return kSignalExitBase + reason;
}

// Windows has no signals to name: its console's keys and window, with the
// statuses that their signal numbers give.
std::string_view stopUsage() {
  static_assert(kSignalExitBase + kInterrupt == 130 && kSignalExitBase + kBreak == 149 &&
                kSignalExitBase + kHangUp == 129 && kSignalExitBase + kTerminate == 143);
  return "Ctrl+C, Ctrl+Break or closing the console window stops the command safely: a\n"
         "wait or a dump ends with the device out of update mode, an upload at its next\n"
         "block. Logging off or shutting down is held off until the command has stopped.\n"
         "Exit status: 0 the command succeeded, 1 it failed, 2 wrong usage; when stopped,\n"
         "130 for Ctrl+C, 149 for Ctrl+Break, 129 for a closed console window, 143 for\n"
         "logging off or shutting down.\n";
}

}  // namespace kv

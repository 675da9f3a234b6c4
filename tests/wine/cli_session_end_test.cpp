// Logging off or shutting down while kvupdate-cli.exe runs a command. Windows
// sends a console program no event for it (those reach services only); it
// asks the program's windows, WM_QUERYENDSESSION then WM_ENDSESSION, and ends
// the process once WM_ENDSESSION is answered. Wine does not log off, so the
// test sends the two messages as Windows does, to the program's own hidden
// window, while the simulated device (COM2) runs a long wave test.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process/stop_signals.h"

namespace kv {
namespace {

constexpr auto kLimit = std::chrono::seconds(20);

// What reached the simulated device, one event a line, without the times.
std::vector<std::string> deviceLog(const std::string& unixPath) {
  std::ifstream log("Z:" + unixPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line.substr(line.find(' ') + 1));
  return lines;
}

template <typename Condition>
bool waitUntil(Condition condition) {
  for (const auto end = std::chrono::steady_clock::now() + kLimit;
       std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    if (condition()) return true;
  return condition();
}

// kvupdate-cli.exe beside this test's folder: build-windows/bin/.
std::wstring cliPath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self);
  path.resize(path.rfind(L'\\'));
  return path.substr(0, path.rfind(L'\\')) + L"\\bin\\kvupdate-cli.exe";
}

struct Found {
  DWORD process;
  HWND window;
};

// The top-level window of the process, hidden as it is.
HWND windowOf(DWORD process) {
  Found found{process, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* wanted = reinterpret_cast<Found*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != wanted->process) return TRUE;
        wanted->window = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.window;
}

TEST(CliSessionEnd, LogOffDuringACommandIsHeldOffUntilTheDeviceHasLeftUpdateMode) {
  const char* log = std::getenv("KVUPDATE_DEVICE_LOG");
  ASSERT_NE(log, nullptr) << "needs the simulated device as COM2";
  std::wstring command = L"\"" + cliPath() + L"\" --com 2 test-wave";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process))
      << GetLastError();
  const auto waveTestRuns = [&] {
    const std::vector<std::string> lines = deviceLog(log);
    return !lines.empty() && lines.back() == "test-wave";
  };
  ASSERT_TRUE(waitUntil(waveTestRuns)) << ::testing::PrintToString(deviceLog(log));
  HWND window = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (window = windowOf(process.dwProcessId)) != nullptr; }))
      << "kvupdate-cli.exe has no window to hear of the session's end";
  EXPECT_FALSE(IsWindowVisible(window));

  // Held off while the command runs, and the stop begins at once.
  DWORD_PTR answer = 1;
  ASSERT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                  5000, &answer));
  EXPECT_EQ(answer, 0u);
  // Ended all the same: the answer comes once the command has let the device
  // go, and the process ends with SIGTERM's status.
  const auto sent = std::chrono::steady_clock::now();
  SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 10000, &answer);
  EXPECT_LE(std::chrono::steady_clock::now() - sent, kStopTimeLimit + std::chrono::seconds(1));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  EXPECT_EQ(status, static_cast<DWORD>(exitStatusForStop(kSessionEndStop)));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  // The device took the exit token: the wave test's session ended whole.
  const std::vector<std::string> waveSession{"test-wave", "exit", "closed"};
  EXPECT_TRUE(waitUntil([&] {
    const std::vector<std::string> lines = deviceLog(log);
    return lines.size() >= 3 && std::vector<std::string>(lines.end() - 3, lines.end()) == waveSession;
  })) << ::testing::PrintToString(deviceLog(log));
}

}  // namespace
}  // namespace kv

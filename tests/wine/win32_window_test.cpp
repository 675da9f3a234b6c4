// The Windows window as Wine shows it: built from the dialog templates, with
// the resources the templates name, every text fitting its control, and the
// keyboard order the template gives; its folder, kept in the registry; and,
// with the simulated device as COM2, stopping a running command. Needs a
// display (Xvfb).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
// Needs windows.h first.
#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "image/image_loader.h"
#include "operations/command_inputs.h"
#include "operations/device_line.h"
#include "operations/work_folder.h"
#include "ports/platform_link.h"
#include "process/stop_signals.h"
#include "res/dialog_templates.h"
#include "text/messages.h"
#include "win32/command_line_path.h"
#include "win32/dialog_font.h"
#include "win32/dialog_queue.h"
#include "win32/main_window.h"
#include "win32/registry_folder_store.h"
#include "win32/wide_text.h"
#include "window/port_catalog.h"
#include "window/threaded_runner.h"
#include "window/window_controller.h"

namespace kv::test {
namespace {

using win32::widen;

std::wstring windowText(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

std::wstring className(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// Whether `text` fits `control` in the control's own font: wrapped static
// texts must fit on one line, as none of the labels is meant to wrap.
void expectTextFits(HWND control, const std::wstring& text, int margin) {
  if (text.empty()) return;
  RECT client;
  GetClientRect(control, &client);
  const HDC dc = GetDC(control);
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  EXPECT_LE(size.cx + margin, client.right) << win32::narrow(text);
  EXPECT_LE(size.cy, client.bottom) << win32::narrow(text);
}

HWND tipOf(HWND dialog) {
  HWND found = nullptr;
  EnumThreadWindows(
      GetWindowThreadProcessId(dialog, nullptr),
      [](HWND candidate, LPARAM result) -> BOOL {
        if (className(candidate) != TOOLTIPS_CLASSW) return TRUE;
        *reinterpret_cast<HWND*>(result) = candidate;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// What the tip of `control` shows, as the tip asks the dialog for it.
std::wstring tipText(HWND dialog, HWND control) {
  const HWND tip = tipOf(dialog);
  EXPECT_NE(tip, nullptr);
  NMTTDISPINFOW request{};
  request.hdr = {tip, reinterpret_cast<UINT_PTR>(control), TTN_GETDISPINFOW};
  SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request));
  return request.lpszText && request.lpszText != LPSTR_TEXTCALLBACKW ? request.lpszText
                                                                     : request.szText;
}

// The margin a button's frame and focus rectangle take from its text.
constexpr int kButtonMargin = 6;

// The tests' own registry key, so that the user's folder is left alone.
constexpr std::wstring_view kTestSettingsKey = L"Software\\kvupdate-window-tests";

void deleteTestSettings() {
  RegDeleteTreeW(HKEY_CURRENT_USER, std::wstring(kTestSettingsKey).c_str());
}

// The key is empty while a test runs: the window starts in the current folder.
struct EmptyTestSettings {
  EmptyTestSettings() { deleteTestSettings(); }
  ~EmptyTestSettings() { deleteTestSettings(); }
  EmptyTestSettings(const EmptyTestSettings&) = delete;
  EmptyTestSettings& operator=(const EmptyTestSettings&) = delete;
};

// The window as kvupdate.exe puts it together, its folder kept in `folders`.
struct WindowUnderTest {
  explicit WindowUnderTest(FolderStore& folders)
      : controller(line, inputs, ports, runner, {.compareDump = true, .folders = &folders}) {
    line.link = makePortLink(&line.stop);
    line.commandLine = win32::commandLineBeside();
  }

  DeviceLine line;
  CommandInputs inputs;
  ComPortCatalog ports;
  win32::DialogQueue calls;
  ThreadedRunner runner{[this](std::function<void()> call) { calls.post(std::move(call)); }};
  WindowController controller;
  win32::MainWindow window{GetModuleHandleW(nullptr), controller, calls};
};

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = window.createHidden();
    ASSERT_NE(dialog, nullptr);
  }
  void TearDown() override { window.destroy(); }

  HINSTANCE instance = GetModuleHandleW(nullptr);
  EmptyTestSettings settings;
  win32::RegistryFolderStore folders{kTestSettingsKey};
  WindowUnderTest app{folders};
  DeviceLine& line = app.line;
  WindowController& controller = app.controller;
  win32::MainWindow& window = app.window;
  HWND dialog = nullptr;
};

TEST_F(Win32WindowTest, ControlsAreTheTemplatesAndEveryTextFits) {
  // A run at another scale must really be at that scale.
  if (const char* dpi = std::getenv("KVUPDATE_EXPECTED_DPI")) {
    const HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), std::atoi(dpi));
    ReleaseDC(nullptr, screen);
  }
  EXPECT_EQ(windowText(dialog), widen(res::kMainDialog.caption));
  RECT size{0, 0, res::kMainDialog.rect.width, res::kMainDialog.rect.height};
  MapDialogRect(dialog, &size);
  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  // Controls in creation order are the template's rows, one for one.
  HWND child = GetWindow(dialog, GW_CHILD);
  for (const res::ControlTemplate& entry : res::kMainDialogControls) {
    SCOPED_TRACE(std::string(entry.text) + " " + std::to_string(entry.id));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetDlgCtrlID(child), entry.id);
    // The dialog manager maps position and size each on its own.
    RECT expected{entry.rect.x, entry.rect.y, entry.rect.width, entry.rect.height};
    MapDialogRect(dialog, &expected);
    RECT actual;
    GetWindowRect(child, &actual);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right - actual.left, expected.right);
    // A drop-down list's height in the template is its opened list's.
    if (entry.kind != res::ControlKind::DropDownList) {
      EXPECT_EQ(actual.bottom - actual.top, expected.bottom);
    }
    EXPECT_EQ(IsWindowEnabled(child) != 0, entry.enabled);
    const bool button = entry.kind == res::ControlKind::PushButton ||
                        entry.kind == res::ControlKind::DefaultPushButton ||
                        entry.kind == res::ControlKind::CancelButton;
    if (entry.kind == res::ControlKind::DropDownList) {
      EXPECT_EQ(className(child), L"ComboBox");
    } else if (entry.kind == res::ControlKind::ProgressBar) {
      EXPECT_EQ(className(child), L"msctls_progress32");
      EXPECT_FALSE(IsWindowVisible(child)) << "the idle window is exactly the dialog's";
    } else if (entry.kind == res::ControlKind::PathText) {
      // The folder, whole: the system shortens it in the middle as it draws
      // it, on one line, which must be tall enough.
      EXPECT_EQ(className(child), L"Static");
      EXPECT_EQ(windowText(child), widen(folderLine(controller.folder())));
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      EXPECT_EQ(style & SS_ELLIPSISMASK, SS_PATHELLIPSIS);
      EXPECT_EQ(style & SS_CENTERIMAGE, SS_CENTERIMAGE) << "one line, not wrapped";
      expectTextFits(child, widen(text::workFolder("")), 0);
    } else {
      EXPECT_EQ(className(child), button ? L"Button" : L"Static");
      EXPECT_EQ(windowText(child), widen(entry.text));
      expectTextFits(child, widen(entry.text), button ? kButtonMargin : 0);
    }
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr);
}

// The fields are filled in later (by the device, by a command): the widest
// each shows must fit too.
TEST_F(Win32WindowTest, WidestShownTextsFit) {
  for (const res::ShownText& shown : res::kMainDialogWidestShownTexts)
    expectTextFits(GetDlgItem(dialog, shown.id), widen(shown.text), 0);
}

// Run in both prefixes: one has the template's face, as a Traditional
// Chinese Windows does; the plain one lacks it, as an English Windows does,
// and there the texts are in the system's message font, at the template's
// size, and still fit (above).
TEST_F(Win32WindowTest, KeepsTheTemplatesFaceWhereInstalledElseTheMessageFont) {
  const std::wstring templateFace = widen(res::kDialogFontFace);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  const std::wstring expectedFace =
      win32::fontFaceInstalled(templateFace) ? templateFace : metrics.lfMessageFont.lfFaceName;
  const HDC screen = GetDC(nullptr);
  const int expectedHeight = -MulDiv(res::kDialogFontPoints, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  for (const int id : {control::kStaticText, control::kExitButton, control::kStatusLine}) {
    LOGFONTW font{};
    ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, id, WM_GETFONT, 0, 0)),
                         sizeof font, &font),
              0);
    EXPECT_EQ(std::wstring(font.lfFaceName), expectedFace) << id;
    EXPECT_EQ(font.lfHeight, expectedHeight) << id;
  }
  EXPECT_FALSE(win32::fontFaceInstalled(L"No Such Face Anywhere"));
}

TEST_F(Win32WindowTest, KeyboardOrderFollowsTheTemplateFromExit) {
  EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dialog, nullptr, FALSE)), control::kExitButton);
  std::vector<int> order;
  HWND item = GetNextDlgTabItem(dialog, nullptr, FALSE);
  for (int i = 0; i < 20 && item; ++i) {
    order.push_back(GetDlgCtrlID(item));
    item = GetNextDlgTabItem(dialog, item, FALSE);
    if (GetDlgCtrlID(item) == order.front()) break;
  }
  // At start only EXIT, the Open button, the list and the folder's button
  // are enabled tab stops.
  EXPECT_EQ(order, (std::vector<int>{control::kExitButton, control::kOpenPortButton,
                                     control::kPortList, control::kFolderButton}));
  EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), control::kUpdateDatabaseButton);
}

TEST_F(Win32WindowTest, PortListAndMenuComeFromTheSharedDescription) {
  const HWND list = GetDlgItem(dialog, control::kPortList);
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), res::kPortListEntries);
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), res::kInitialPortIndex);
  for (const int port : {1, 9, 10, 99}) {
    wchar_t entry[16] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(port - 1),
                 reinterpret_cast<LPARAM>(entry));
    EXPECT_EQ(entry, widen(text::portListEntry(port)));
  }
  EXPECT_EQ(text::portListEntry(9), "COM09");
  EXPECT_EQ(text::portListEntry(10), "COM10");

  wchar_t aboutText[64] = {};
  ASSERT_GT(LoadStringW(instance, res::kAboutStringId, aboutText, 64), 0);
  EXPECT_EQ(aboutText, widen(res::kAboutMenuText));
  const HMENU menu = GetSystemMenu(dialog, FALSE);
  const int last = GetMenuItemCount(menu) - 1;
  EXPECT_EQ(GetMenuItemID(menu, last), static_cast<UINT>(res::kAboutCommandId));
  wchar_t entry[64] = {};
  GetMenuStringW(menu, static_cast<UINT>(last), entry, 64, MF_BYPOSITION);
  EXPECT_EQ(entry, widen(res::kAboutMenuText));
  EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(last - 1), MF_BYPOSITION) & MF_SEPARATOR,
            static_cast<UINT>(MF_SEPARATOR));

  EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), 0);
}

// A message box of the dialog's thread as it stood when it showed.
struct SeenBox {
  std::wstring text;
  std::wstring caption;
  bool owned;
  bool windowEnabled;
  bool foreground;
  int defaultButton;  // the one Enter presses
};

// Answers every message box the window's thread shows, once it has noted how
// the box stood; a box left unanswered would hold the test up. A question
// (Yes or No) is answered by `answerQuestion`, given how many came before it
// and the box; it runs on the answerer's own thread and may wait there, bounded.
class BoxAnswerer {
 public:
  using Answer = std::function<int(std::size_t questionsBefore, HWND box)>;

  BoxAnswerer(DWORD thread, HWND window, Answer answerQuestion = nullptr)
      : watcher_([this, thread, window, answerQuestion](std::stop_token stop) {
          std::size_t questions = 0;
          while (!stop.stop_requested()) {
            if (const HWND box = findBox(thread, window)) {
              wchar_t text[512] = {};
              GetDlgItemTextW(box, kBoxTextId, text, 512);
              {
                std::lock_guard lock(mutex_);
                // Enter presses the push button that has the keyboard.
                GUITHREADINFO keyboard{};
                keyboard.cbSize = sizeof keyboard;
                GetGUIThreadInfo(thread, &keyboard);
                seen_.push_back({text, windowText(box), GetWindow(box, GW_OWNER) != nullptr,
                                 IsWindowEnabled(window) != 0, GetForegroundWindow() == box,
                                 keyboard.hwndFocus ? GetDlgCtrlID(keyboard.hwndFocus) : 0});
              }
              const bool question = GetDlgItem(box, IDYES) != nullptr;
              const int answer =
                  question ? (answerQuestion ? answerQuestion(questions, box) : IDNO) : IDOK;
              if (question) ++questions;
              PostMessageW(box, WM_COMMAND, answer, 0);
              // Hidden as soon as it is answered; a box shown over it keeps it
              // in being until that one is answered too.
              while (IsWindowVisible(box) && !stop.stop_requested()) Sleep(kPoll);
            }
            Sleep(kPoll);
          }
        }) {}

  std::vector<SeenBox> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  static constexpr int kBoxTextId = 0xFFFF;  // a message box's text, as the system numbers it
  static constexpr DWORD kPoll = 20;

  static HWND findBox(DWORD thread, HWND window) {
    struct Search {
      HWND window;
      HWND box = nullptr;
    } search{window};
    EnumThreadWindows(
        thread,
        [](HWND candidate, LPARAM found) -> BOOL {
          auto* s = reinterpret_cast<Search*>(found);
          if (candidate == s->window || !IsWindowVisible(candidate) ||
              className(candidate) != L"#32770")
            return TRUE;
          s->box = candidate;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.box;
  }

  mutable std::mutex mutex_;
  std::vector<SeenBox> seen_;
  std::jthread watcher_;
};

// Runs the window's messages until `done`, for at most `limit`; the pending
// ones at least once.
template <typename Done>
bool pumpUntil(Done done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

constexpr auto kCommandLimit = std::chrono::seconds(20);

void press(HWND dialog, int controlId) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, controlId)));
}

// The user picks COM `port` from the list.
void choosePort(HWND dialog, int port) {
  const HWND list = GetDlgItem(dialog, control::kPortList);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(port - 1), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(control::kPortList, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}

// Enter, as the dialog manager takes it from the control with the keyboard.
void pressEnter(HWND dialog) {
  MSG key{GetFocus(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  IsDialogMessageW(dialog, &key);
}

bool isEnabled(HWND dialog, int controlId) {
  return IsWindowEnabled(GetDlgItem(dialog, controlId)) != 0;
}

std::wstring statusLine(HWND dialog) {
  return windowText(GetDlgItem(dialog, control::kStatusLine));
}

constexpr int kPortWithNothing = 77;

// A port that does not open: its box comes to the front unowned, holds the
// window while it shows, and once answered the window is idle again, with the
// port list and "Open COM Port" to try another port. The keyboard is back on
// that button, not on EXIT, so Enter tries again rather than closing the
// window; EXIT closes it.
TEST_F(Win32WindowTest, FailedOpenBoxHoldsTheWindowThenLeavesItIdle) {
  ShowWindow(dialog, SW_SHOW);
  choosePort(dialog, kPortWithNothing);
  BoxAnswerer answerer(GetCurrentThreadId(), dialog);

  press(dialog, control::kOpenPortButton);
  ASSERT_TRUE(pumpUntil([&] { return !controller.isBusy(); }, kCommandLimit));
  ASSERT_TRUE(pumpUntil([&] { return !answerer.seen().empty(); }, kCommandLimit));
  const SeenBox box = answerer.seen().front();
  // The command line it sends the user to by its full path, as no folder of
  // the PATH holds it: beside the program.
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  const std::wstring commandLine =
      (std::filesystem::path(program).parent_path() / L"kvupdate-cli.exe").wstring();
  EXPECT_EQ(box.text, widen(text::cannotOpen("COM77") + "\n") + L"No such port,run " + commandLine +
                          L" ports to list the ports.");
  EXPECT_FALSE(box.owned);
  // The program's name, as an ownerless box of a program has always been
  // titled; with no caption Windows would title it "Error".
  EXPECT_EQ(box.caption, widen(text::kProgramName));
  EXPECT_FALSE(box.windowEnabled) << "the box holds the window while it shows";
  EXPECT_TRUE(box.foreground);

  EXPECT_TRUE(IsWindowEnabled(dialog));
  for (const int id : {control::kPortList, control::kOpenPortButton, control::kExitButton})
    EXPECT_TRUE(isEnabled(dialog, id)) << id;
  for (const int id : {control::kUpdateWaveButton, control::kUpdateDatabaseButton,
                       control::kTestWaveButton, control::kDumpButton})
    EXPECT_FALSE(isEnabled(dialog, id)) << id;

  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, control::kOpenPortButton));
  pressEnter(dialog);
  ASSERT_TRUE(IsWindow(dialog)) << "Enter closed the window";
  EXPECT_TRUE(controller.isBusy()) << "Enter did not open the port again";
  ASSERT_TRUE(pumpUntil([&] { return !controller.isBusy(); }, kCommandLimit));
  ASSERT_TRUE(pumpUntil([&] { return answerer.seen().size() == 2; }, kCommandLimit));

  // Not busy: EXIT closes the window rather than saying the device is busy.
  press(dialog, control::kExitButton);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(answerer.seen().size(), 2u);
}

// What the simulated device has noted, one line per token or command, from
// line `from` on: the device serves every test of the program.
std::vector<std::string> deviceLog(const std::string& unixPath, std::size_t from = 0) {
  std::ifstream log("Z:" + unixPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line.substr(line.find(' ') + 1));
  lines.erase(lines.begin(),
              lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())));
  return lines;
}

// The device's log of an information query, then a wave test, each its own
// session ended with the exit token.
const std::vector<std::string> kOpenThenWaveTest{"entry", "info",      "exit", "closed",
                                                 "entry", "test-wave", "exit", "closed"};

// Opens COM02, the simulated device, and starts its wave test, long enough
// to be stopped.
void startLongWaveTest(HWND dialog, const WindowController& controller) {
  press(dialog, control::kOpenPortButton);
  ASSERT_TRUE(pumpUntil([&] { return !controller.isBusy(); }, kCommandLimit));
  ASSERT_TRUE(isEnabled(dialog, control::kTestWaveButton)) << "the device did not open";
  // The device notes a closed port when it looks for one; a port opened
  // again before that would leave the close out of its log.
  if (const char* log = std::getenv("KVUPDATE_DEVICE_LOG")) {
    ASSERT_TRUE(pumpUntil(
        [&] {
          const std::vector<std::string> lines = deviceLog(log);
          return !lines.empty() && lines.back() == "closed";
        },
        kCommandLimit));
  }
  press(dialog, control::kTestWaveButton);
  ASSERT_TRUE(pumpUntil([&] { return statusLine(dialog) == widen(text::kTestWaveRunning); },
                        kCommandLimit));
}

// The stop question's default button, the one Enter presses, is the answer
// the controller names: No as the controller asks, Yes were it to ask so.
TEST_F(Win32WindowTest, StopQuestionsDefaultButtonIsTheControllersDefaultAnswer) {
  BoxAnswerer answerer(GetCurrentThreadId(), dialog);
  const std::pair<StopAnswer, int> cases[] = {{StopAnswer::GoOn, IDNO}, {StopAnswer::Stop, IDYES}};
  for (std::size_t at = 0; at < std::size(cases); ++at) {
    window.askToStop({"Stop it?", std::string(text::kStopQuestionCaption), cases[at].first});
    ASSERT_TRUE(pumpUntil([&] { return answerer.seen().size() == at + 1; }, kCommandLimit));
    EXPECT_EQ(answerer.seen()[at].defaultButton, cases[at].second) << at;
  }
}

// Logging off during a command: the window asks for time, and when the
// session ends all the same, the command is stopped at its next safe point
// before the window lets the process go, so the exit token reaches the
// device. Idle, the window lets the session end at once.
TEST_F(Win32WindowTest, EndOfSessionStopsTheRunningCommandWithTheExitToken) {
  const char* log = std::getenv("KVUPDATE_DEVICE_LOG");
  if (!log) GTEST_SKIP() << "needs the simulated device as COM2";
  const std::size_t logged = deviceLog(log).size();
  BoxAnswerer answerer(GetCurrentThreadId(), dialog);
  EXPECT_NE(SendMessageW(dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);

  ASSERT_NO_FATAL_FAILURE(startLongWaveTest(dialog, controller));
  EXPECT_EQ(SendMessageW(dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
  SendMessageW(dialog, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  // The command had ended, and the window had taken its end and closed, when
  // it let the session end.
  EXPECT_FALSE(controller.isBusy());
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(line.stop.reason(), kSessionEndStop);
  EXPECT_TRUE(answerer.seen().empty()) << "nobody is left to answer a box";

  // The device takes the exit token once its wave test is over.
  EXPECT_TRUE(pumpUntil([&] { return deviceLog(log, logged) == kOpenThenWaveTest; }, kCommandLimit))
      << ::testing::PrintToString(deviceLog(log, logged));
}

// Once the window has said no to the end of the session, Windows may end the
// program with no further message (the user chose to go on regardless): the
// query alone starts the stop, so the exit token goes out whatever comes
// next, and the window closes once the command has ended. The sequence is
// the one Windows sends: WM_QUERYENDSESSION, answered FALSE, then nothing.
TEST_F(Win32WindowTest, TheQueryAloneStopsTheRunningCommand) {
  const char* log = std::getenv("KVUPDATE_DEVICE_LOG");
  if (!log) GTEST_SKIP() << "needs the simulated device as COM2";
  const std::size_t logged = deviceLog(log).size();
  BoxAnswerer answerer(GetCurrentThreadId(), dialog);
  ASSERT_NO_FATAL_FAILURE(startLongWaveTest(dialog, controller));

  EXPECT_EQ(SendMessageW(dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
  EXPECT_TRUE(line.stop.requested()) << "the stop waits for a message that may never come";
  EXPECT_EQ(line.stop.reason(), kSessionEndStop);
  // Asked again while it stops: still no, nothing more.
  EXPECT_EQ(SendMessageW(dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
  EXPECT_TRUE(pumpUntil([&] { return !IsWindow(dialog); }, std::chrono::seconds(5)))
      << "the window stays after the command it stopped";
  EXPECT_TRUE(answerer.seen().empty()) << "nobody may be left to answer a box";
  EXPECT_TRUE(pumpUntil([&] { return deviceLog(log, logged) == kOpenThenWaveTest; }, kCommandLimit))
      << ::testing::PrintToString(deviceLog(log, logged));
}

// A transfer's bar, told from the command's thread, carries the text every
// window's bar shows (the percentage, then the time left), fitting the bar,
// and its tip says the same; it goes when the transfer ends.
TEST_F(Win32WindowTest, TransferBarShowsTheSharedTextAndTipWhileATransferRuns) {
  const HWND bar = GetDlgItem(dialog, control::kTransferProgressBar);
  ShowWindow(dialog, SW_SHOW);
  std::jthread([&] { window.showProgress(true, 42, "42% 0:07 left"); }).join();
  ASSERT_TRUE(pumpUntil([&] { return windowText(bar) == L"42% 0:07 left"; }, kCommandLimit))
      << win32::narrow(windowText(bar));
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 42);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
  // The widest text a transfer shows.
  expectTextFits(bar, L"99% 59:59 left", 0);

  EXPECT_EQ(tipText(dialog, bar), windowText(bar));

  std::jthread([&] { window.showProgress(false, 0, {}); }).join();
  ASSERT_TRUE(pumpUntil([&] { return !IsWindowVisible(bar); }, kCommandLimit));
}

// What Explorer hands the window when a file or folder is dropped on it.
HDROP dropOf(const std::filesystem::path& path) {
  const std::wstring name = path.wstring();
  // Zeroed: the name's end and the list's end.
  const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t));
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  std::memcpy(reinterpret_cast<BYTE*>(files) + sizeof(DROPFILES), name.c_str(),
              name.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

void drop(HWND dialog, const std::filesystem::path& path) {
  SendMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf(path)), 0);
}

// A folder of its own under the temporary folder, named outside any ANSI
// code page, gone with the test.
class TestFolder {
 public:
  explicit TestFolder(std::wstring_view name)
      : path_(std::filesystem::temp_directory_path() / name) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The first start shows the current folder; CameraDB.sr, a wave file or a
// folder dropped on the window chooses its folder, shown in the line and
// remembered for the next start. Another file is refused in a box; what is
// not there is not taken at all. While a command runs, the folder stays.
TEST_F(Win32WindowTest, DroppedFileOrFolderChoosesItsFolderForNowAndTheNextStart) {
  const HWND folderLineControl = GetDlgItem(dialog, control::kFolderLine);
  EXPECT_EQ(controller.folder(), std::filesystem::current_path());
  EXPECT_EQ(tipText(dialog, folderLineControl), widen(folderLine(controller.folder())));
  BoxAnswerer answerer(GetCurrentThreadId(), dialog);

  const TestFolder folder(L"kvupdate drop Ünïcode 測試");
  const std::filesystem::path waves = folder.path() / L"Voice prompts 語音";
  std::filesystem::create_directories(waves);
  std::ofstream(folder.path() / "CameraDB.sr") << "database";
  const std::filesystem::path wave = waves / kWaveFileNames.front();
  std::ofstream(wave) << "wave";
  std::ofstream(folder.path() / "notes.txt") << "notes";
  struct Drop {
    std::filesystem::path dropped;
    std::filesystem::path chosen;
  };
  const Drop drops[] = {
      {folder.path() / "CameraDB.sr", folder.path()},
      {wave, waves},
      {folder.path(), folder.path()},
      {waves, waves},
      {waves / kWaveFileNames.back(), waves},  // nothing there: the folder stays
      {folder.path() / "notes.txt", waves},    // refused: the folder stays
  };
  for (const Drop& each : drops) {
    SCOPED_TRACE(win32::narrow(each.dropped.wstring()));
    drop(dialog, each.dropped);
    EXPECT_EQ(controller.folder(), each.chosen);
    EXPECT_EQ(tipText(dialog, folderLineControl), widen(folderLine(each.chosen)));
    EXPECT_NE(tipText(dialog, folderLineControl).find(folder.path().filename().wstring()),
              std::wstring::npos)
        << "a name that is valid Unicode is shown as it is, not escaped";
    EXPECT_EQ(folders.load(), each.chosen);
  }
  const std::vector<SeenBox> refusals = answerer.seen();
  ASSERT_EQ(refusals.size(), 1u) << "only notes.txt is refused";
  EXPECT_NE(refusals.front().text.find(L"notes.txt"), std::wstring::npos);
  EXPECT_FALSE(refusals.front().owned);

  // The command's end waits in the dialog's queue until the messages are run.
  choosePort(dialog, kPortWithNothing);
  press(dialog, control::kOpenPortButton);
  ASSERT_TRUE(controller.isBusy());
  drop(dialog, folder.path());
  EXPECT_EQ(controller.folder(), waves) << "a running command keeps its folder";
  ASSERT_TRUE(pumpUntil([&] { return !controller.isBusy(); }, kCommandLimit));

  WindowUnderTest next{folders};
  const HWND nextDialog = next.window.createHidden();
  ASSERT_NE(nextDialog, nullptr);
  EXPECT_EQ(next.controller.folder(), waves);
  EXPECT_EQ(tipText(nextDialog, GetDlgItem(nextDialog, control::kFolderLine)),
            widen(folderLine(waves)));
  next.window.destroy();
}

// A long folder is whole in the line's tip, even beyond the tip's own
// buffer of 80 characters.
TEST_F(Win32WindowTest, FolderLineTipHoldsALongFolderWhole) {
  const TestFolder top(L"kvupdate tip");
  std::filesystem::path deep = top.path();
  for (int level = 0; level < 4; ++level) deep /= L"a folder with a rather long name";
  std::filesystem::create_directories(deep);
  ASSERT_TRUE(controller.chooseFolder(deep));
  const HWND folderLineControl = GetDlgItem(dialog, control::kFolderLine);
  const std::wstring whole = widen(folderLine(deep));
  ASSERT_GT(whole.size(), 80u);
  EXPECT_EQ(windowText(folderLineControl), whole);
  EXPECT_EQ(tipText(dialog, folderLineControl), whole);
}

// The value docs/windows.md names, as a REG_SZ; the user's own is put back after.
TEST(RegistryFolderStore, WritesOneStringValueUnderTheUsersKey) {
  const wchar_t* key = L"Software\\kvupdate";
  const auto read = [key]() -> std::optional<std::wstring> {
    wchar_t text[MAX_PATH] = {};
    DWORD type = 0;
    DWORD bytes = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"Folder", RRF_RT_ANY, &type, text, &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
      return std::nullopt;
    return text;
  };
  HKEY existing = nullptr;
  const bool keyExisted =
      RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &existing) == ERROR_SUCCESS;
  if (existing) RegCloseKey(existing);
  const std::optional<std::wstring> before = read();

  win32::RegistryFolderStore store;
  store.save(L"C:\\Users\\Jürgen\\測試");
  EXPECT_EQ(read(), L"C:\\Users\\Jürgen\\測試");
  EXPECT_EQ(store.load(), std::filesystem::path(L"C:\\Users\\Jürgen\\測試"));

  if (before) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Folder", REG_SZ, before->c_str(),
                    static_cast<DWORD>((before->size() + 1) * sizeof(wchar_t)));
  } else if (keyExisted) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"Folder");
  } else {
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
  }
}

TEST(RegistryFolderStore, NothingUntilAFolderIsSavedThenTheLastOne) {
  deleteTestSettings();
  EXPECT_EQ(win32::RegistryFolderStore(kTestSettingsKey).load(), std::nullopt);
  win32::RegistryFolderStore store(kTestSettingsKey);
  for (const wchar_t* folder : {L"C:\\first", L"D:\\Камера\\測試 folder"}) {
    store.save(folder);
    EXPECT_EQ(win32::RegistryFolderStore(kTestSettingsKey).load(), std::filesystem::path(folder));
  }
  deleteTestSettings();
}

std::vector<std::wstring> textsOf(const std::vector<SeenBox>& boxes) {
  std::vector<std::wstring> texts;
  for (const SeenBox& box : boxes) texts.push_back(box.text);
  return texts;
}

// EXIT during a command asks, in a box of the window's own, whether to stop
// it; Yes stops it as Ctrl+C does (the exit token goes out, "Stopped,...")
// and the window stays. While the stop is under way EXIT says the device is
// busy; once the command has ended, EXIT closes the window.
TEST_F(Win32WindowTest, ExitDuringACommandAsksAndYesStopsItWithTheWindowLeftOpen) {
  const char* log = std::getenv("KVUPDATE_DEVICE_LOG");
  if (!log) GTEST_SKIP() << "needs the simulated device as COM2";
  const std::size_t logged = deviceLog(log).size();
  BoxAnswerer answerer(GetCurrentThreadId(), dialog, [](std::size_t, HWND) { return IDYES; });
  ShowWindow(dialog, SW_SHOW);
  ASSERT_NO_FATAL_FAILURE(startLongWaveTest(dialog, controller));
  // The button pressed is disabled: EXIT has the keyboard, so that Esc reaches the window.
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, control::kExitButton));

  press(dialog, control::kExitButton);
  // The stop waits for the line to settle after the exit token.
  ASSERT_TRUE(controller.isBusy());
  press(dialog, control::kExitButton);
  ASSERT_TRUE(pumpUntil([&] { return !controller.isBusy(); }, kCommandLimit));
  ASSERT_TRUE(pumpUntil([&] { return answerer.seen().size() >= 3; }, kCommandLimit));

  const std::vector<SeenBox> seen = answerer.seen();
  EXPECT_EQ(seen.front().text, widen(stopQuestion(Command::TestWave)));
  EXPECT_EQ(seen.front().caption, widen(text::kStopQuestionCaption));
  EXPECT_TRUE(seen.front().owned);
  EXPECT_THAT(textsOf(seen),
              ::testing::UnorderedElementsAre(widen(stopQuestion(Command::TestWave)),
                                              widen(text::kDeviceBusy), widen(text::kStopped)));
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(isEnabled(dialog, control::kTestWaveButton));
  EXPECT_TRUE(pumpUntil([&] { return deviceLog(log, logged) == kOpenThenWaveTest; }, kCommandLimit))
      << ::testing::PrintToString(deviceLog(log, logged));

  press(dialog, control::kExitButton);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(answerer.seen().size(), 3u);
}

// No lets the command go on to its end. A question still open when the
// command ends is closed by the window, as No: it stops nothing.
TEST_F(Win32WindowTest, NoOrAnEndBeforeTheAnswerLetsTheCommandFinish) {
  if (!std::getenv("KVUPDATE_DEVICE_LOG")) GTEST_SKIP() << "needs the simulated device as COM2";
  // The second question is left to the command's end, within bounds.
  enum class Closed { NotYet, ByTheWindow, ByTheAnswer };
  std::atomic<Closed> second = Closed::NotYet;
  BoxAnswerer answerer(GetCurrentThreadId(), dialog, [&second](std::size_t before, HWND box) {
    if (before == 0) return IDNO;
    for (int poll = 0; poll < 1000 && IsWindow(box); ++poll) Sleep(20);
    second = IsWindow(box) ? Closed::ByTheAnswer : Closed::ByTheWindow;
    return IDYES;
  });
  ASSERT_NO_FATAL_FAILURE(startLongWaveTest(dialog, controller));

  press(dialog, control::kExitButton);
  EXPECT_FALSE(line.stop.requested());
  press(dialog, control::kExitButton);
  EXPECT_FALSE(controller.isBusy()) << "the question was open until the command ended";
  ASSERT_TRUE(pumpUntil([&] { return second != Closed::NotYet; }, kCommandLimit));
  EXPECT_EQ(second, Closed::ByTheWindow) << "the question outlived the command";
  EXPECT_FALSE(line.stop.requested());
  EXPECT_EQ(statusLine(dialog), widen(text::kTestWaveOver));
  const std::wstring question = widen(stopQuestion(Command::TestWave));
  EXPECT_EQ(textsOf(answerer.seen()), (std::vector<std::wstring>{question, question}));
  EXPECT_TRUE(IsWindow(dialog));
}

// After a port that fails (its list and "Open COM Port" come back, above),
// the device on another port enables the four commands.
TEST_F(Win32WindowTest, AfterAFailedPortTheDeviceOnAnotherEnablesTheCommands) {
  if (!std::getenv("KVUPDATE_DEVICE_LOG")) GTEST_SKIP() << "needs the simulated device as COM2";
  BoxAnswerer answerer(GetCurrentThreadId(), dialog);
  const int commands[] = {control::kUpdateWaveButton, control::kUpdateDatabaseButton,
                          control::kTestWaveButton, control::kDumpButton};
  const int portChoice[] = {control::kPortList, control::kOpenPortButton};
  for (const int port : {kPortWithNothing, 2}) {
    SCOPED_TRACE(port);
    choosePort(dialog, port);
    press(dialog, control::kOpenPortButton);
    ASSERT_TRUE(pumpUntil([&] { return !controller.isBusy(); }, kCommandLimit));
    const bool answered = port == 2;
    for (const int id : commands) EXPECT_EQ(isEnabled(dialog, id), answered) << id;
    for (const int id : portChoice) EXPECT_EQ(isEnabled(dialog, id), !answered) << id;
  }
  EXPECT_EQ(answerer.seen().size(), 1u) << "only the failed port's box";
}

TEST(Win32Resources, VersionRecordIsTheProjectVersion) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(version, KVUPDATE_VERSION);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
}

}  // namespace
}  // namespace kv::test

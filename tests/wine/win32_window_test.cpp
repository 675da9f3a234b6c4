// The Windows window as Wine shows it: built from the dialog templates, with
// the resources the templates name, every text fitting its control, and the
// keyboard order the template gives. Needs a display (Xvfb).
#include <gtest/gtest.h>
#include <windows.h>
// Needs windows.h first.
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/platform_link.h"
#include "link/port_texts.h"
#include "link/session_texts.h"
#include "link/stop_signals.h"
#include "operations/operation_texts.h"
#include "res/dialog_templates.h"
#include "win32/dialog_font.h"
#include "win32/main_window.h"
#include "win32/wide_text.h"
#include "window/window_texts.h"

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

// The margin a button's frame and focus rectangle take from its text.
constexpr int kButtonMargin = 6;

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = window.createHidden();
    ASSERT_NE(dialog, nullptr);
  }
  void TearDown() override { window.destroy(); }

  HINSTANCE instance = GetModuleHandleW(nullptr);
  UpdaterContext context;
  WindowModel model;
  win32::MainWindow window{instance, context, model};
  HWND dialog = nullptr;
};

TEST_F(Win32WindowTest, ControlsAreTheTemplatesAndEveryTextFits) {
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
  // At start only EXIT, the Open button and the list are enabled tab stops.
  EXPECT_EQ(order,
            (std::vector<int>{control::kExitButton, control::kOpenPortButton, control::kPortList}));
  EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), control::kUpdateDatabaseButton);
}

TEST_F(Win32WindowTest, PortListAndMenuComeFromTheSharedDescription) {
  const HWND list = GetDlgItem(dialog, control::kPortList);
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), res::kPortListEntries);
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), res::kInitialPortIndex);
  for (const int port : {1, 9, 10, 99}) {
    wchar_t text[16] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(port - 1), reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(text, widen(window_text::portListEntry(port)));
  }
  EXPECT_EQ(window_text::portListEntry(9), "COM09");
  EXPECT_EQ(window_text::portListEntry(10), "COM10");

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
  bool owned;
  bool windowEnabled;
  bool foreground;
};

// Answers every message box the window's thread shows, once it has noted how
// the box stood; a box left unanswered would hold the test up.
class BoxAnswerer {
 public:
  BoxAnswerer(DWORD thread, HWND window)
      : watcher_([this, thread, window](std::stop_token stop) {
          while (!stop.stop_requested()) {
            if (const HWND box = findBox(thread, window)) {
              wchar_t text[512] = {};
              GetDlgItemTextW(box, kBoxTextId, text, 512);
              {
                std::lock_guard lock(mutex_);
                seen_.push_back({text, GetWindow(box, GW_OWNER) != nullptr,
                                 IsWindowEnabled(window) != 0, GetForegroundWindow() == box});
              }
              PostMessageW(box, WM_COMMAND, IDOK, 0);
              while (IsWindow(box) && !stop.stop_requested()) Sleep(kPoll);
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

// A port that does not open: its box comes to the front unowned, holds the
// window while it shows, and once answered the window is idle again, with the
// port list and "Open COM Port" to try another port, and EXIT closes it.
TEST_F(Win32WindowTest, FailedOpenBoxHoldsTheWindowThenLeavesItIdle) {
  constexpr int kPortWithNothing = 77;
  context.link = makeComPortLink(&context.stop);
  ShowWindow(dialog, SW_SHOW);
  SendDlgItemMessageW(dialog, control::kPortList, CB_SETCURSEL, kPortWithNothing - 1, 0);
  model.setSelectedPortIndex(kPortWithNothing - 1);
  BoxAnswerer answerer(GetCurrentThreadId(), dialog);

  press(dialog, control::kOpenPortButton);
  ASSERT_TRUE(pumpUntil([&] { return !model.isBusy(); }, kCommandLimit));
  ASSERT_TRUE(pumpUntil([&] { return !answerer.seen().empty(); }, kCommandLimit));
  const SeenBox box = answerer.seen().front();
  EXPECT_EQ(box.text, widen(std::string(text::kCannotOpenPrefix) + "COM77\n" +
                            std::string(text::kNoSuchPort)));
  EXPECT_FALSE(box.owned);
  EXPECT_FALSE(box.windowEnabled) << "the box holds the window while it shows";
  EXPECT_TRUE(box.foreground);

  EXPECT_TRUE(IsWindowEnabled(dialog));
  for (const int id : {control::kPortList, control::kOpenPortButton, control::kExitButton})
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
  for (const int id : {control::kUpdateWaveButton, control::kUpdateDatabaseButton,
                       control::kTestWaveButton, control::kDumpButton})
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;

  // Not busy: EXIT closes the window rather than saying the device is busy.
  press(dialog, control::kExitButton);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(answerer.seen().size(), 1u);
}

// What the simulated device has noted, one line per token or command.
std::vector<std::string> deviceLog(const std::string& unixPath) {
  std::ifstream log("Z:" + unixPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line.substr(line.find(' ') + 1));
  return lines;
}

// Logging off during a command: the window asks for time, and when the
// session ends all the same, the command is stopped at its next safe point
// before the window lets the process go, so the exit token reaches the
// device. Idle, the window lets the session end at once.
TEST_F(Win32WindowTest, EndOfSessionStopsTheRunningCommandWithTheExitToken) {
  const char* log = std::getenv("KVUPDATE_DEVICE_LOG");
  if (!log) GTEST_SKIP() << "needs the simulated device as COM2";
  context.link = makeComPortLink(&context.stop);
  BoxAnswerer answerer(GetCurrentThreadId(), dialog);
  EXPECT_NE(SendMessageW(dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);

  press(dialog, control::kOpenPortButton);  // COM02, the device
  ASSERT_TRUE(pumpUntil([&] { return !model.isBusy(); }, kCommandLimit));
  ASSERT_TRUE(model.isEnabled(control::kTestWaveButton)) << "the device did not open";
  press(dialog, control::kTestWaveButton);
  ASSERT_TRUE(
      pumpUntil([&] { return model.fieldText(control::kStatusLine) == text::kTestWaveRunning; },
                kCommandLimit));

  EXPECT_EQ(SendMessageW(dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
  SendMessageW(dialog, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  // The command had ended when the window let the session end: its end is
  // waiting in the queue.
  EXPECT_TRUE(pumpUntil([&] { return !model.isBusy(); }, std::chrono::milliseconds(0)));
  EXPECT_EQ(context.stop.reason(), kSessionEndStop);
  EXPECT_TRUE(answerer.seen().empty()) << "nobody is left to answer a box";

  // The device takes the exit token once its wave test is over.
  const std::vector<std::string> expected{"entry", "info",      "exit", "closed",
                                          "entry", "test-wave", "exit", "closed"};
  EXPECT_TRUE(pumpUntil([&] { return deviceLog(log) == expected; }, kCommandLimit))
      << ::testing::PrintToString(deviceLog(log));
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

// A transfer's bar carries the text every window's bar shows (the shared
// estimate's percentage, then the time left), fitting the bar, and its tip
// says the same; it goes when the transfer ends.
TEST_F(Win32WindowTest, TransferBarShowsTheSharedTextAndTipWhileATransferRuns) {
  const HWND bar = GetDlgItem(dialog, control::kTransferProgressBar);
  ShowWindow(dialog, SW_SHOW);
  window.transferStarted(400);
  window.transferAdvanced(168);
  ASSERT_TRUE(pumpUntil([&] { return windowText(bar).rfind(L"42%", 0) == 0; }, kCommandLimit))
      << win32::narrow(windowText(bar));
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 168);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 400);
  // The widest text a transfer shows.
  expectTextFits(bar, L"99% 59:59 left", 0);

  const HWND tip = tipOf(dialog);
  ASSERT_NE(tip, nullptr);
  NMTTDISPINFOW request{};
  request.hdr = {tip, 0, TTN_GETDISPINFOW};
  request.hdr.idFrom = reinterpret_cast<UINT_PTR>(bar);
  SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request));
  EXPECT_EQ(std::wstring(request.szText), windowText(bar));

  window.transferEnded();
  ASSERT_TRUE(pumpUntil([&] { return !IsWindowVisible(bar); }, kCommandLimit));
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

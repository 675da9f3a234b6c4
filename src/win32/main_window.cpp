#include "win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <memory>

#include "operations/operation_texts.h"
#include "process/stop_signals.h"
#include "res/dialog_templates.h"
#include "win32/dialog_template.h"
#include "win32/folder_chooser.h"
#include "win32/wide_text.h"
#include "window/window_texts.h"

namespace kv::win32 {

// What the bar shows of a transfer: where it stands and the estimate's text.
struct ProgressUpdate {
  int total;
  int done;
  std::wstring text;
};

namespace {

struct ButtonCommand {
  int controlId;
  Command command;
};

constexpr std::array<ButtonCommand, 5> kButtonCommands{{
    {control::kOpenPortButton, Command::OpenComPort},
    {control::kTestWaveButton, Command::TestWave},
    {control::kUpdateDatabaseButton, Command::UpdateDatabase},
    {control::kUpdateWaveButton, Command::UpdateWave},
    {control::kDumpButton, Command::DumpDatabase},
}};

// What the worker posts to the dialog's thread; the dialog owns what lParam
// points to once the post has succeeded.
constexpr UINT kFieldTextMessage = WM_APP + 1;  // wParam control ID, lParam std::wstring*
constexpr UINT kEnableMessage = WM_APP + 2;     // wParam control ID, lParam enabled
constexpr UINT kEndedMessage = WM_APP + 3;      // wParam command, lParam succeeded
constexpr UINT kBoxMessage = WM_APP + 4;        // lParam BoxRequest*
constexpr UINT kProgressMessage = WM_APP + 5;   // lParam ProgressUpdate* (none: hide)

// A message box the worker waits on. Posted, not sent, so that it comes after
// the texts the command wrote before it, as a sent message would overtake them.
struct BoxRequest {
  std::wstring text;
  std::wstring caption;
  bool owned = false;
  HANDLE shown = nullptr;
};

// The bar draws no text of its own: the transfer's text goes over it, centred,
// in the window's colours for text on the filled part and on the rest, as the
// other windows' bars show it. Drawn off screen first, then copied, so that
// neither the bar's own animation nor a new value makes it flicker.
LRESULT CALLBACK barWithTextProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR) {
  if (message != WM_PAINT) return DefSubclassProc(bar, message, wParam, lParam);
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(bar, &paint);
  RECT client;
  GetClientRect(bar, &client);
  const HDC memory = CreateCompatibleDC(dc);
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
  const HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  DefSubclassProc(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory),
                  PRF_CLIENT | PRF_ERASEBKGND);

  wchar_t text[64] = {};
  GetWindowTextW(bar, text, static_cast<int>(std::size(text)));
  const HGDIOBJ oldFont =
      SelectObject(memory, reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0)));
  SetBkMode(memory, TRANSPARENT);
  const auto high = static_cast<long long>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
  const auto position = static_cast<long long>(SendMessageW(bar, PBM_GETPOS, 0, 0));
  const LONG filled =
      high > 0 ? static_cast<LONG>(client.right * std::min(position, high) / high) : 0;
  const RECT parts[] = {{0, 0, filled, client.bottom}, {filled, 0, client.right, client.bottom}};
  const int colours[] = {COLOR_HIGHLIGHTTEXT, COLOR_WINDOWTEXT};
  for (int part = 0; part < 2; ++part) {
    const HRGN clip = CreateRectRgnIndirect(&parts[part]);
    SelectClipRgn(memory, clip);
    SetTextColor(memory, GetSysColor(colours[part]));
    RECT box = client;
    DrawTextW(memory, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectClipRgn(memory, nullptr);
    DeleteObject(clip);
  }
  SelectObject(memory, oldFont);

  BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  SelectObject(memory, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EndPaint(bar, &paint);
  return 0;
}

// A modal-frame pop-up with caption, window menu and minimise box, in the
// task bar; like the About box, centred where it opens.
constexpr DWORD kMainStyle =
    DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kMainExStyle = WS_EX_APPWINDOW;
constexpr DWORD kAboutStyle = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;

HICON loadAppIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(res::kMainIconId), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric),
                                       GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
}

// The plain kind: no owner, the system's own caption, no icon, OK. Unowned,
// it would leave the window free to come over it, busy and unclosable while
// the box waits out of sight; task-modal, it holds the window until it is
// answered, and it comes to the front even when the user is elsewhere.
void showPlainBox(const std::wstring& text) {
  MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

std::wstring windowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The first of the files dropped; a drop of several chooses the folder of the first.
std::optional<std::filesystem::path> firstDropped(HDROP drop) {
  const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring name(length + 1, L'\0');
  name.resize(DragQueryFileW(drop, 0, name.data(), length + 1));
  return std::filesystem::path(name);
}

INT_PTR CALLBACK aboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      reinterpret_cast<DialogFont*>(lParam)->applyTo(dialog);
      return TRUE;  // the focus goes to OK, the only tab stop
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void showAboutBox(HINSTANCE instance, HWND owner) {
  DialogFont font = DialogFont::choose(res::kAboutDialog, res::kAboutDialogControls);
  const DialogTemplateBuffer about(res::kAboutDialog, res::kAboutDialogControls, font, kAboutStyle,
                                   0);
  DialogBoxIndirectParamW(instance, about.get(), owner, aboutProc, reinterpret_cast<LPARAM>(&font));
}

MainWindow::MainWindow(HINSTANCE instance, UpdaterContext& context, WindowModel& model,
                       FolderStore& folders)
    : instance_(instance), context_(context), model_(model), folders_(folders), worker_(context) {
  largeIcon_ = loadAppIcon(instance_, SM_CXICON, SM_CYICON);
  smallIcon_ = loadAppIcon(instance_, SM_CXSMICON, SM_CYSMICON);
  commandDone_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  model_.setPresenter(this);
  context_.windows.add(kMainWindowCaption, model_);
  context_.progress = this;
}

MainWindow::~MainWindow() {
  // The window refuses to close while a command runs, so the worker has ended.
  context_.windows.remove(kMainWindowCaption);
  model_.setPresenter(nullptr);
  context_.progress = nullptr;
  if (largeIcon_) DestroyIcon(largeIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
  if (commandDone_) CloseHandle(commandDone_);
}

DialogTemplateBuffer MainWindow::mainTemplate() {
  font_ = DialogFont::choose(res::kMainDialog, res::kMainDialogControls,
                             res::kMainDialogWidestShownTexts);
  return {res::kMainDialog, res::kMainDialogControls, *font_, kMainStyle, kMainExStyle};
}

void MainWindow::run() {
  const DialogTemplateBuffer main = mainTemplate();
  modal_ = true;
  DialogBoxIndirectParamW(instance_, main.get(), nullptr, dialogProc,
                          reinterpret_cast<LPARAM>(this));
  dialog_ = nullptr;
}

HWND MainWindow::createHidden() {
  const DialogTemplateBuffer main = mainTemplate();
  modal_ = false;
  return CreateDialogIndirectParamW(instance_, main.get(), nullptr, dialogProc,
                                    reinterpret_cast<LPARAM>(this));
}

void MainWindow::destroy() {
  if (dialog_) DestroyWindow(dialog_);
  dialog_ = nullptr;
}

INT_PTR CALLBACK MainWindow::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* window = reinterpret_cast<MainWindow*>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    window->dialog_ = dialog;
    window->initialise();
    return TRUE;  // the system focuses the first enabled tab stop: EXIT at start
  }
  auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
  return window ? window->handle(message, wParam, lParam) : FALSE;
}

void MainWindow::initialise() {
  font_->applyTo(dialog_);
  // The About entry goes at the end of the window menu, after a separator.
  wchar_t aboutText[64];
  if (HMENU menu = GetSystemMenu(dialog_, FALSE);
      menu && LoadStringW(instance_, res::kAboutStringId, aboutText, 64) > 0) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, res::kAboutCommandId, aboutText);
  }
  SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon_));
  SendMessageW(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

  const HWND list = GetDlgItem(dialog_, control::kPortList);
  for (int port = 1; port <= res::kPortListEntries; ++port)
    SendMessageW(list, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(widen(window_text::portListEntry(port)).c_str()));
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(model_.selectedPortIndex()), 0);

  useFolder(context_, model_, startFolder(folders_));
  DragAcceptFiles(dialog_, TRUE);

  // The model may have moved on from the template (a test's model, say).
  for (const res::ControlTemplate& entry : res::kMainDialogControls) {
    if (entry.id == control::kStaticText) continue;
    if (entry.kind != res::ControlKind::DropDownList)
      SetDlgItemTextW(dialog_, entry.id, widen(model_.fieldText(entry.id)).c_str());
    EnableWindow(GetDlgItem(dialog_, entry.id), model_.isEnabled(entry.id));
  }

  // The bar carries its text, and the same text as its tip; the folder line
  // is shortened in the middle when long, and its tip has it whole.
  SetWindowSubclass(GetDlgItem(dialog_, control::kTransferProgressBar), barWithTextProc, 0, 0);
  tips_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog_,
                          nullptr, instance_, nullptr);
  addTip(control::kTransferProgressBar);
  addTip(control::kFolderLine);
}

// The tip asks for its text when it shows, so it is always the control's own.
void MainWindow::addTip(int controlId) {
  if (!tips_) return;
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = dialog_;
  tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog_, controlId));
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

INT_PTR MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      onCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_SYSCOMMAND:
      if ((static_cast<int>(wParam) & window_text::kMenuCommandMask) == res::kAboutCommandId) {
        showAboutBox(instance_, dialog_);
        return TRUE;
      }
      return FALSE;
    case WM_PAINT:
      return paintMinimised();
    case WM_NOTIFY: {
      auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      if (tip->hdr.hwndFrom != tips_ || tip->hdr.code != TTN_GETDISPINFOW) return FALSE;
      // A path may be longer than the tip's own buffer.
      tipText_ = windowText(reinterpret_cast<HWND>(tip->hdr.idFrom));
      tip->lpszText = tipText_.data();
      return TRUE;
    }
    case WM_DROPFILES:
      takeDropped(reinterpret_cast<HDROP>(wParam));
      return TRUE;
    case WM_QUERYENDSESSION:
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, queryEndSession());
      return TRUE;
    case WM_ENDSESSION:
      endSession(wParam != FALSE);
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(largeIcon_);
    case WM_SETCURSOR:
      if (!worker_.isBusy()) return FALSE;
      SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case kFieldTextMessage: {
      const std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
      SetDlgItemTextW(dialog_, static_cast<int>(wParam), text->c_str());
      return TRUE;
    }
    case kEnableMessage:
      EnableWindow(GetDlgItem(dialog_, static_cast<int>(wParam)), lParam != 0);
      return TRUE;
    case kEndedMessage:
      commandEnded(static_cast<Command>(wParam), lParam != 0);
      return TRUE;
    case kProgressMessage: {
      const std::unique_ptr<ProgressUpdate> update(reinterpret_cast<ProgressUpdate*>(lParam));
      showProgress(update.get());
      return TRUE;
    }
    case kBoxMessage: {
      auto* request = reinterpret_cast<BoxRequest*>(lParam);
      if (request->owned) {
        MessageBoxW(dialog_, request->text.c_str(), request->caption.c_str(), MB_OK);
      } else {
        showPlainBox(request->text);
      }
      SetEvent(request->shown);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void MainWindow::onCommand(int controlId, int notification) {
  if (controlId == control::kPortList) {
    if (notification == CBN_SELCHANGE)
      model_.setSelectedPortIndex(
          static_cast<int>(SendDlgItemMessageW(dialog_, control::kPortList, CB_GETCURSEL, 0, 0)));
    return;
  }
  // EXIT, Esc and the close box all arrive as the cancel command.
  if (controlId == IDCANCEL) {
    close();
    return;
  }
  if (controlId == control::kFolderButton) {
    if (model_.isEnabled(controlId)) chooseFolderFromDialog();
    return;
  }
  for (const ButtonCommand& route : kButtonCommands) {
    // OK (Enter too) is the database update; it never closes the window.
    if (route.controlId == controlId && model_.isEnabled(controlId)) {
      startCommand(route.command);
      return;
    }
  }
}

void MainWindow::startCommand(Command command) {
  const HWND dialog = dialog_;
  const HANDLE done = commandDone_;
  commandFocus_ = GetFocus();
  worker_.start(
      command,
      [this] {
        ResetEvent(commandDone_);
        model_.setBusy(true);
      },
      [dialog, done](Command ended, bool succeeded) {
        // Behind every text the command posted, so they are all shown first.
        PostMessageW(dialog, kEndedMessage, static_cast<WPARAM>(ended), succeeded);
        SetEvent(done);
      });
  // The button that ran it is disabled now, and the keyboard went with it.
  // EXIT, the one control a command leaves, takes it, so that Esc still
  // reaches the window and asks to stop the command; given directly, not as
  // the dialog's default, so that a second Enter does not ask.
  const HWND focus = GetFocus();
  if (!focus || !IsWindowEnabled(focus)) SetFocus(GetDlgItem(dialog_, control::kExitButton));
}

void MainWindow::commandEnded(Command, bool) {
  worker_.ended();
  model_.setBusy(false);
  // The keyboard goes back from EXIT to the control that ran the command.
  // Where that stayed disabled (the Open button after the first session), it
  // goes on from the first control in tab order that takes it, where Enter
  // finds the default button.
  HWND target = commandFocus_ && IsWindowEnabled(commandFocus_) ? commandFocus_ : nullptr;
  for (HWND child = GetWindow(dialog_, GW_CHILD); !target && child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if ((GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(child)) target = child;
  }
  if (target && target != GetFocus())
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
  commandFocus_ = nullptr;
}

void MainWindow::close() {
  if (const std::optional<Command> running = worker_.running()) {
    // Once a stop is under way there is nothing left to ask: the command is finishing.
    if (worker_.stopRequested()) {
      showPlainBox(widen(window_text::kDeviceBusy));
    } else {
      askToStop(*running);
    }
    return;
  }
  if (modal_) {
    EndDialog(dialog_, IDCANCEL);
  } else {
    destroy();
  }
}

// Yes stops the command at its next safe point, as Ctrl+C does on the command
// line, and the window stays; No lets it go on. A command that ended while
// the question was open has nothing left to stop.
void MainWindow::askToStop(Command command) {
  const int answer =
      MessageBoxW(dialog_, widen(stopQuestion(command)).c_str(),
                  widen(text::kStopQuestionCaption).c_str(), MB_YESNO | MB_ICONQUESTION);
  if (answer == IDYES && worker_.running() == command) worker_.requestStop();
}

void MainWindow::chooseFolderFromDialog() {
  if (const auto folder = askForFolder(dialog_, context_.folder))
    chooseFolder(context_, model_, folders_, *folder);
}

// CameraDB.sr, a wave file or a folder dropped on the window chooses its folder.
void MainWindow::takeDropped(HDROP drop) {
  const std::optional<std::filesystem::path> dropped = firstDropped(drop);
  DragFinish(drop);
  if (!dropped) return;
  if (const auto folder = folderOfDropped(*dropped))
    chooseFolder(context_, model_, folders_, *folder);
}

// Logging off or shutting down: idle, the window lets it go on at once. While
// a command runs it asks for time (a transfer has said why, see
// showProgress), and the user may cancel, or go on regardless.
LRESULT MainWindow::queryEndSession() {
  return worker_.isBusy() ? FALSE : TRUE;
}

// The system ends the process as soon as this returns. A running command is
// stopped here, as a console's log-off event stops the command line's, so
// that the exit token goes out where the line still takes it; its messages
// are not shown, and the wait is bounded by what a stop may take.
void MainWindow::endSession(bool ending) {
  if (!ending || !worker_.isBusy()) return;
  sessionEnding_ = true;
  context_.stop.request(kSessionEndStop);
  WaitForSingleObject(commandDone_,
                      static_cast<DWORD>(std::chrono::milliseconds(kStopTimeLimit).count()));
}

// The icon, centred, stands for the window while it is minimised.
bool MainWindow::paintMinimised() {
  if (!IsIconic(dialog_)) return false;
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(dialog_, &paint);
  SendMessageW(dialog_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(dialog_, &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, largeIcon_);
  EndPaint(dialog_, &paint);
  return true;
}

void MainWindow::transferStarted(std::size_t total) {
  estimate_.start(total, std::chrono::steady_clock::now());
  transferAdvanced(0);
}

// Each percent and each second, the same text as the other windows' bars.
void MainWindow::transferAdvanced(std::size_t done) {
  const auto text = estimate_.refresh(done, std::chrono::steady_clock::now());
  if (!text || !dialog_) return;
  const auto clamp = [](std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
  };
  auto update = std::make_unique<ProgressUpdate>(
      ProgressUpdate{std::max(clamp(estimate_.total()), 1), clamp(done), widen(*text)});
  if (PostMessageW(dialog_, kProgressMessage, 0, reinterpret_cast<LPARAM>(update.get())))
    update.release();
}

void MainWindow::transferEnded() {
  if (dialog_) PostMessageW(dialog_, kProgressMessage, 0, 0);
}

// The bar, and the same progress on the window's taskbar button; none hides them.
void MainWindow::showProgress(const ProgressUpdate* update) {
  const HWND bar = GetDlgItem(dialog_, control::kTransferProgressBar);
  const bool visible = update != nullptr;
  // Its own flag: the window itself may not be showing yet.
  const bool wasVisible = (GetWindowLongW(bar, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible) {
    SendMessageW(bar, PBM_SETRANGE32, 0, update->total);
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(update->done), 0);
    SetWindowTextW(bar, update->text.c_str());
    InvalidateRect(bar, nullptr, FALSE);
    // Logging off now would cut the transfer short: the system shows why.
    if (!wasVisible) ShutdownBlockReasonCreate(dialog_, widen(window_text::kDeviceBusy).c_str());
  } else if (wasVisible) {
    ShutdownBlockReasonDestroy(dialog_);
  }
  ShowWindow(bar, visible ? SW_SHOWNA : SW_HIDE);
  ITaskbarList3* taskbar = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_ITaskbarList3, reinterpret_cast<void**>(&taskbar)))) {
    if (visible) {
      taskbar->SetProgressValue(dialog_, static_cast<ULONGLONG>(update->done),
                                static_cast<ULONGLONG>(update->total));
    } else {
      taskbar->SetProgressState(dialog_, TBPF_NOPROGRESS);
    }
    taskbar->Release();
  }
}

bool MainWindow::onDialogThread() const {
  return dialog_ && GetWindowThreadProcessId(dialog_, nullptr) == GetCurrentThreadId();
}

// On the dialog's own thread a change is made at once (a command's start and
// end); from the worker it is posted, behind the changes made before it.
void MainWindow::fieldTextChanged(int controlId, const std::string& text) {
  if (onDialogThread()) {
    SetDlgItemTextW(dialog_, controlId, widen(text).c_str());
    return;
  }
  auto wide = std::make_unique<std::wstring>(widen(text));
  if (dialog_ && PostMessageW(dialog_, kFieldTextMessage, static_cast<WPARAM>(controlId),
                              reinterpret_cast<LPARAM>(wide.get())))
    wide.release();
}

void MainWindow::controlEnabledChanged(int controlId, bool enabled) {
  if (onDialogThread()) {
    EnableWindow(GetDlgItem(dialog_, controlId), enabled);
  } else if (dialog_) {
    PostMessageW(dialog_, kEnableMessage, static_cast<WPARAM>(controlId), enabled);
  }
}

// On the dialog's thread the box is shown at once; from the worker it is
// posted there and the worker waits until the user has acknowledged it.
void MainWindow::showBoxFromWorker(const std::string& text, const std::string* caption) {
  if (sessionEnding_) return;
  BoxRequest request{widen(text), caption ? widen(*caption) : std::wstring(), caption != nullptr,
                     nullptr};
  if (!dialog_ || onDialogThread()) {
    if (request.owned) {
      MessageBoxW(dialog_, request.text.c_str(), request.caption.c_str(), MB_OK);
    } else {
      showPlainBox(request.text);
    }
    return;
  }
  request.shown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (PostMessageW(dialog_, kBoxMessage, 0, reinterpret_cast<LPARAM>(&request)))
    WaitForSingleObject(request.shown, INFINITE);
  CloseHandle(request.shown);
}

void MainWindow::presentMessage(const std::string& text) {
  showBoxFromWorker(text, nullptr);
}

void MainWindow::presentOwnedMessage(const std::string& text, const std::string& caption) {
  showBoxFromWorker(text, &caption);
}

}  // namespace kv::win32

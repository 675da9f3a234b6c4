#include "win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <chrono>

#include "process/stop_signals.h"
#include "res/dialog_templates.h"
#include "text/messages.h"
#include "win32/dialog_template.h"
#include "win32/folder_chooser.h"
#include "win32/wide_text.h"

namespace kv::win32 {
namespace {

// The EXIT button and the default button are the dialog's cancel and OK, as
// Esc, the close box and Enter send them.
static_assert(control::kExitButton == IDCANCEL && control::kUpdateDatabaseButton == IDOK);

// The controller's percent fills the bar.
constexpr int kFullBar = 100;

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
// Titled with the program's name: a box without a caption Windows titles "Error".
void showPlainBox(const std::wstring& text) {
  MessageBoxW(nullptr, text.c_str(), widen(text::kProgramName).c_str(),
              MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

std::wstring windowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The first of the files dropped: a drop of several stands for it.
std::optional<std::filesystem::path> firstDropped(HDROP drop) {
  const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring name(length + 1, L'\0');
  name.resize(DragQueryFileW(drop, 0, name.data(), length + 1));
  return std::filesystem::path(name);
}

// The message box of this thread that `owner` owns, captioned `caption`.
HWND boxOwnedBy(HWND owner, const std::wstring& caption) {
  struct Search {
    HWND owner;
    const std::wstring& caption;
    HWND box = nullptr;
  } search{owner, caption};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND candidate, LPARAM found) -> BOOL {
        auto* s = reinterpret_cast<Search*>(found);
        if (GetWindow(candidate, GW_OWNER) != s->owner || windowText(candidate) != s->caption)
          return TRUE;
        s->box = candidate;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.box;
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

MainWindow::MainWindow(HINSTANCE instance, WindowController& controller, DialogQueue& calls)
    : instance_(instance), controller_(controller), calls_(calls) {
  largeIcon_ = loadAppIcon(instance_, SM_CXICON, SM_CYICON);
  smallIcon_ = loadAppIcon(instance_, SM_CXSMICON, SM_CYSMICON);
}

MainWindow::~MainWindow() {
  destroy();
  if (largeIcon_) DestroyIcon(largeIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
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
}

HWND MainWindow::createHidden() {
  const DialogTemplateBuffer main = mainTemplate();
  modal_ = false;
  return CreateDialogIndirectParamW(instance_, main.get(), nullptr, dialogProc,
                                    reinterpret_cast<LPARAM>(this));
}

void MainWindow::destroy() {
  if (dialog_) DestroyWindow(dialog_);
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
  for (const std::string& row : controller_.ports().rows())
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(row).c_str()));
  DragAcceptFiles(dialog_, TRUE);

  // The bar carries its text, and the same text as its tip; the folder line
  // is shortened in the middle when long, and its tip has it whole.
  const HWND bar = GetDlgItem(dialog_, control::kTransferProgressBar);
  SendMessageW(bar, PBM_SETRANGE32, 0, kFullBar);
  SetWindowSubclass(bar, barWithTextProc, 0, 0);
  tips_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog_,
                          nullptr, instance_, nullptr);
  addTip(control::kTransferProgressBar);
  addTip(control::kFolderLine);

  calls_.attach(dialog_);
  controller_.attach(*this);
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
      if ((static_cast<int>(wParam) & res::kMenuCommandMask) == res::kAboutCommandId) {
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
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, queryEndSession() ? TRUE : FALSE);
      return TRUE;
    case WM_ENDSESSION:
      endSession(wParam != FALSE);
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(largeIcon_);
    case WM_SETCURSOR:
      if (!busy_) return FALSE;
      SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case DialogQueue::kCallMessage:
      DialogQueue::run(lParam);
      return TRUE;
    case WM_DESTROY:
      controller_.detach();
      calls_.detach();
      dialog_ = nullptr;
      tips_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void MainWindow::onCommand(int controlId, int notification) {
  switch (controlId) {
    case IDOK:  // the default button, and Enter
      controller_.pressDefault();
      return;
    case IDCANCEL:  // EXIT, Esc and the close box
      controller_.closeRequested();
      return;
    case control::kPortList:
      if (notification == CBN_SELCHANGE) {
        controller_.portSelected(
            static_cast<int>(SendDlgItemMessageW(dialog_, control::kPortList, CB_GETCURSEL, 0, 0)));
      } else if (notification == CBN_DROPDOWN) {
        controller_.portListOpening();
      }
      return;
    default:
      if (notification == BN_CLICKED) controller_.press(controlId);
  }
}

void MainWindow::takeDropped(HDROP drop) {
  const std::optional<std::filesystem::path> dropped = firstDropped(drop);
  DragFinish(drop);
  if (dropped && controller_.dropAccepted(*dropped)) controller_.dropped(*dropped);
}

// Logging off or shutting down: idle, the window lets it go on at once.
// While a command runs it asks for time, but once it has said no, Windows
// may end the program without another message when the user chooses to go
// on regardless. So the command is stopped now, at its next safe point,
// and the window closes once it has ended; the reason Windows shows says so.
bool MainWindow::queryEndSession() {
  if (!controller_.isBusy()) return true;
  if (!stoppingForSession_) {
    stoppingForSession_ = true;
    ShutdownBlockReasonDestroy(dialog_);
    ShutdownBlockReasonCreate(dialog_, widen(text::kStoppingForSessionEnd).c_str());
  }
  controller_.closeForSignal(kSessionEndStop);
  return false;
}

// The system ends the process as soon as this returns. A running command is
// stopped here, as a console's log-off event stops the command line's, so
// that the exit token goes out where the line still takes it; its end is
// taken within what a stop may take, its messages logged, not boxed.
void MainWindow::endSession(bool ending) {
  if (!ending) return;
  controller_.closeForSignal(kSessionEndStop);
  calls_.runCallsUntil([this] { return !controller_.isBusy(); }, kStopTimeLimit);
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

void MainWindow::onDialogThread(std::function<void()> change) {
  if (calls_.onDialogThread()) {
    change();
  } else {
    calls_.post(std::move(change));
  }
}

void MainWindow::showText(int controlId, const std::string& text) {
  // A drop-down list shows the row selected, which selectPortRow sets.
  if (controlId == control::kPortList) return;
  onDialogThread(
      [this, controlId, text = widen(text)] { SetDlgItemTextW(dialog_, controlId, text.c_str()); });
}

void MainWindow::showEnabled(int controlId, bool enabled) {
  onDialogThread(
      [this, controlId, enabled] { EnableWindow(GetDlgItem(dialog_, controlId), enabled); });
}

void MainWindow::showProgress(bool shown, int percent, const std::string& text) {
  onDialogThread(
      [this, shown, percent, text = widen(text)] { showProgressNow(shown, percent, text); });
}

// The bar, and the same progress on the window's taskbar button.
void MainWindow::showProgressNow(bool shown, int percent, const std::wstring& text) {
  const HWND bar = GetDlgItem(dialog_, control::kTransferProgressBar);
  // Its own flag: the window itself may not be showing yet.
  const bool wasShown = (GetWindowLongW(bar, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown) {
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    SetWindowTextW(bar, text.c_str());
    InvalidateRect(bar, nullptr, FALSE);
    // Logging off now would cut the transfer short: the system shows why.
    if (!wasShown && !stoppingForSession_)
      ShutdownBlockReasonCreate(dialog_, widen(text::kDeviceBusy).c_str());
  } else if (wasShown && !stoppingForSession_) {
    ShutdownBlockReasonDestroy(dialog_);
  }
  ShowWindow(bar, shown ? SW_SHOWNA : SW_HIDE);
  ITaskbarList3* taskbar = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_ITaskbarList3, reinterpret_cast<void**>(&taskbar)))) {
    // The list takes no other call before it is initialised.
    const bool ready = SUCCEEDED(taskbar->HrInit());
    if (ready && shown) {
      taskbar->SetProgressValue(dialog_, static_cast<ULONGLONG>(percent), kFullBar);
    } else if (ready) {
      taskbar->SetProgressState(dialog_, TBPF_NOPROGRESS);
    }
    taskbar->Release();
  }
}

void MainWindow::showBusy(bool busy) {
  busy_ = busy;
  if (busy || !stoppingForSession_) return;
  stoppingForSession_ = false;
  ShutdownBlockReasonDestroy(dialog_);
}

void MainWindow::showMessage(const std::string& text, const std::string& caption) {
  if (caption.empty()) {
    showPlainBox(widen(text));
  } else {
    MessageBoxW(dialog_, widen(text).c_str(), widen(caption).c_str(), MB_OK);
  }
}

// A window program has no console: the system's debug output is its log.
void MainWindow::logMessage(const std::string& text, const std::string& caption) {
  OutputDebugStringW(
      widen((caption.empty() ? std::string() : caption + ": ") + text + "\n").c_str());
}

// The answer goes to the controller once the box has closed, whoever closed it.
void MainWindow::askToStop(const StopQuestion& question) {
  questionCaption_ = widen(question.caption);
  const UINT defaultButton =
      question.defaultAnswer == StopAnswer::Stop ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
  const int answer = MessageBoxW(dialog_, widen(question.text).c_str(), questionCaption_.c_str(),
                                 MB_YESNO | MB_ICONQUESTION | defaultButton);
  questionCaption_.clear();
  controller_.stopAnswered(answer == IDYES);
}

// A message box is a dialog of the system's: ended as the user's No would end it.
void MainWindow::dismissStopQuestion() {
  if (questionCaption_.empty()) return;
  if (const HWND box = boxOwnedBy(dialog_, questionCaption_)) EndDialog(box, IDNO);
}

void MainWindow::askForFolder(const std::filesystem::path& current) {
  if (const auto folder = win32::askForFolder(dialog_, current)) controller_.chooseFolder(*folder);
}

// Through the dialog, so that the button given the keyboard becomes the one
// Enter presses, and the default button is drawn as such again once it leaves.
void MainWindow::focus(int controlId) {
  SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog_, controlId)),
               TRUE);
}

// On Windows COM n is the system's own name: the list has no tips.
void MainWindow::showPortTips(const std::vector<std::string>&) {}

void MainWindow::selectPortRow(int row) {
  SendDlgItemMessageW(dialog_, control::kPortList, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void MainWindow::closeWindow() {
  if (modal_) {
    EndDialog(dialog_, IDCANCEL);
  } else {
    destroy();
  }
}

}  // namespace kv::win32

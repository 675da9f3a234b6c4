// The main dialog window in plain Win32: made from the main dialog template
// at run time, it draws what the window controller says and hands it what
// the user does. The rules (which button runs what, when anything is
// enabled, the stop question, drops, where the keyboard goes) are the
// controller's. What a command's thread shows reaches the dialog as calls
// posted to its own thread.
#pragma once

#include <windows.h>
// Needs windows.h first.
#include <shellapi.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win32/dialog_font.h"
#include "win32/dialog_queue.h"
#include "win32/dialog_template.h"
#include "window/window_controller.h"

namespace kv::win32 {

class MainWindow final : public WindowView {
 public:
  // Draws `controller`'s window for as long as the dialog exists. `calls`
  // is what other threads reach the dialog through, the command runner's
  // ends among them.
  MainWindow(HINSTANCE instance, WindowController& controller, DialogQueue& calls);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window modally; returns once it has closed.
  void run();
  // Creates the window without showing it, for a test to look at; destroy()
  // ends it again.
  HWND createHidden();
  void destroy();

  // WindowView. showText, showEnabled and showProgress from any thread.
  void showText(int controlId, const std::string& text) override;
  void showEnabled(int controlId, bool enabled) override;
  void showProgress(bool shown, int percent, const std::string& text) override;
  void showBusy(bool busy) override;
  void showMessage(const std::string& text, const std::string& caption) override;
  void logMessage(const std::string& text, const std::string& caption) override;
  void askToStop(const StopQuestion& question) override;
  void dismissStopQuestion() override;
  void askForFolder(const std::filesystem::path& current) override;
  void focus(int controlId) override;
  void showPortTips(const std::vector<std::string>& tips) override;
  void selectPortRow(int row) override;
  void closeWindow() override;

 private:
  static INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
  // Chooses the font for the main dialog and builds its template with it.
  DialogTemplateBuffer mainTemplate();
  void initialise();
  void onCommand(int controlId, int notification);
  // On the dialog's thread at once; from another thread, posted there
  // behind what came before.
  void onDialogThread(std::function<void()> change);
  void showProgressNow(bool shown, int percent, const std::wstring& text);
  void takeDropped(HDROP drop);
  void addTip(int controlId);
  // Whether the session may end now; a running command is stopped.
  bool queryEndSession();
  void endSession(bool ending);
  bool paintMinimised();

  HINSTANCE instance_;
  WindowController& controller_;
  DialogQueue& calls_;
  HWND dialog_ = nullptr;
  // The dialog's font; outlives the dialog it was made for.
  std::optional<DialogFont> font_;
  HICON largeIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  bool modal_ = false;
  bool busy_ = false;
  // A command is being stopped because the session asked to end.
  bool stoppingForSession_ = false;
  // The caption of the stop question while it is open, which finds its box.
  std::wstring questionCaption_;
  // The tips of the bar and the folder line, each the control's whole text;
  // the text a tip shows is kept here while it shows.
  HWND tips_ = nullptr;
  std::wstring tipText_;
};

// Shows the About box modally, owned by `owner`.
void showAboutBox(HINSTANCE instance, HWND owner);

}  // namespace kv::win32

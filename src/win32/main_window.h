// The main dialog window in plain Win32: made from the main dialog template
// at run time, it presents the WindowModel and routes its buttons to the
// device commands, which run on a worker thread one at a time. Every change
// a command makes reaches the dialog as a message posted to its own thread.
// It shows the folder the commands use; the user chooses another with its
// button or by dropping a file or folder on the window.
#pragma once

#include <windows.h>
// Needs windows.h first.
#include <shellapi.h>

#include <atomic>
#include <optional>
#include <string>

#include "operations/command_worker.h"
#include "operations/transfer_estimate.h"
#include "operations/transfer_progress.h"
#include "operations/work_folder.h"
#include "win32/dialog_font.h"
#include "win32/dialog_template.h"
#include "window/window_model.h"

namespace kv::win32 {

struct ProgressUpdate;

class MainWindow final : public WindowPresenter, public TransferProgress {
 public:
  // Registers `model` with the context under the window's caption and
  // presents it for as long as the window exists. The window starts in the
  // folder `folders` remembers and remembers there the one the user chooses.
  MainWindow(HINSTANCE instance, UpdaterContext& context, WindowModel& model, FolderStore& folders);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window modally; returns once it has closed.
  void run();
  // Creates the window without showing it, for a test to look at; destroy()
  // ends it again.
  HWND createHidden();
  void destroy();

  // WindowPresenter; called on the worker thread while a command runs.
  void fieldTextChanged(int controlId, const std::string& text) override;
  void controlEnabledChanged(int controlId, bool enabled) override;
  void presentMessage(const std::string& text) override;
  void presentOwnedMessage(const std::string& text, const std::string& caption) override;

  // TransferProgress; called on the worker thread. The bar under the status
  // line and the taskbar button follow the transfer.
  void transferStarted(std::size_t total) override;
  void transferAdvanced(std::size_t done) override;
  void transferEnded() override;

 private:
  static INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
  // Chooses the font for the main dialog and builds its template with it.
  DialogTemplateBuffer mainTemplate();
  void initialise();
  void onCommand(int controlId, int notification);
  void startCommand(Command command);
  void commandEnded(Command command, bool succeeded);
  void close();
  void askToStop(Command command);
  void chooseFolderFromDialog();
  void takeDropped(HDROP drop);
  void addTip(int controlId);
  LRESULT queryEndSession();
  void endSession(bool ending);
  bool paintMinimised();
  void showBoxFromWorker(const std::string& text, const std::string* caption);
  bool onDialogThread() const;
  void showProgress(const ProgressUpdate* update);

  HINSTANCE instance_;
  UpdaterContext& context_;
  WindowModel& model_;
  FolderStore& folders_;
  CommandWorker worker_;
  HWND dialog_ = nullptr;
  // The dialog's font; outlives the dialog it was made for.
  std::optional<DialogFont> font_;
  HICON largeIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  // The control that had the keyboard when the running command started.
  HWND commandFocus_ = nullptr;
  bool modal_ = false;
  // Set by the worker once its command has ended, for a wait on the dialog's
  // thread that cannot take the posted end.
  HANDLE commandDone_ = nullptr;
  // The session is ending: no box is shown, as nobody is left to answer it.
  std::atomic<bool> sessionEnding_ = false;
  // The tips of the bar and the folder line, each the control's whole text;
  // the text a tip shows is kept here while it shows.
  HWND tips_ = nullptr;
  std::wstring tipText_;
  // Worker-thread side of the bar.
  TransferEstimate estimate_;
};

// Shows the About box modally, owned by `owner`.
void showAboutBox(HINSTANCE instance, HWND owner);

}  // namespace kv::win32

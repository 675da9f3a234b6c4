// The main window's rules, once for every window: which command each button
// runs, what is enabled when (idle, working with a device, busy), what the
// status and device fields show after a command, the stop question, where
// the keyboard goes, dropped files, and the port list with its tips. Qt,
// Win32 and the page are views over it: they draw what it says and hand it
// what the user does. It knows no toolkit.
//
// A command's outcome reaches the view only after the command has finished
// with the device (exit token where the line took it, port closed).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "operations/commands.h"
#include "operations/transfer_estimate.h"
#include "operations/work_folder.h"
#include "res/control_ids.h"
#include "window/port_catalog.h"

namespace kv {

// The two answers to the stop question.
enum class StopAnswer { GoOn, Stop };

// Whether to stop the running command, and the answer Enter gives: going
// on, so that a key pressed out of habit never cuts an upload short. Every
// view makes `defaultAnswer` its default button.
struct StopQuestion {
  std::string text;
  std::string caption;
  StopAnswer defaultAnswer;
};

// What a view draws. showText, showEnabled and showProgress may be called
// on the thread that runs a command: the view hands them to its own thread,
// in the order they came. The rest is called on the window's thread.
class WindowView {
 public:
  virtual ~WindowView() = default;

  virtual void showText(int controlId, const std::string& text) = 0;
  virtual void showEnabled(int controlId, bool enabled) = 0;
  // The bar under the status line: hidden, or `percent` with its text.
  virtual void showProgress(bool shown, int percent, const std::string& text) = 0;

  virtual void showBusy(bool busy) = 0;
  // A box: with an empty caption the plain kind (no owner, the application's
  // caption); else owned by the window, with the caption.
  virtual void showMessage(const std::string& text, const std::string& caption) = 0;
  // While nobody may be there to answer (a signal or the system ends the
  // program): the message is written where a log goes, never boxed.
  virtual void logMessage(const std::string& text, const std::string& caption) = 0;
  // Asks Yes (stop) or No (go on), with the question's default answer as
  // the default button; the view answers through
  // WindowController::stopAnswered, now or later.
  virtual void askToStop(const StopQuestion& question) = 0;
  // The command ended while the question was open: close it as if No was
  // answered, so that no box stacks on it.
  virtual void dismissStopQuestion() = 0;
  // Opens the folder chooser at `current`; the view hands a choice to
  // WindowController::chooseFolder.
  virtual void askForFolder(const std::filesystem::path& current) = 0;
  virtual void focus(int controlId) = 0;
  virtual void showPortTips(const std::vector<std::string>& tips) = 0;
  virtual void selectPortRow(int row) = 0;
  virtual void closeWindow() = 0;
  // The command's outcome has been told, and the window is ready for the next.
  virtual void commandEnded(Command /*command*/, bool /*succeeded*/) {}
};

// Runs a command where the window's thread is not blocked by it, then hands
// its outcome back on the window's thread.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual void run(std::function<CommandOutcome()> work,
                   std::function<void(CommandOutcome)> ended) = 0;
};

struct WindowOptions {
  // A finished dump's box says how the dump compares with CameraDB.sr.
  bool compareDump = true;
  // Where a chosen folder is remembered; none for a window without one.
  FolderStore* folders = nullptr;
};

class WindowController final : private SessionEvents {
 public:
  WindowController(DeviceLine& line, CommandInputs& inputs, PortCatalog& ports,
                   CommandRunner& runner, WindowOptions options = {});
  ~WindowController() override;
  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  // Shows everything once on `view` and from then on keeps it current. The
  // view stays attached until detach(), which a view calls before it goes.
  void attach(WindowView& view);
  void detach();

  // What the user did, on the window's thread.
  // A button: a command, EXIT, or the folder button.
  void press(int controlId);
  // Enter and the dialog's OK: the default button, when enabled.
  void pressDefault();
  // EXIT, Esc, the close box: asks to stop a running command, else closes.
  void closeRequested();
  void stopAnswered(bool stop);
  void portSelected(int row);
  // The user opens the port list: the tips are read afresh.
  void portListOpening();
  bool chooseFolder(const std::filesystem::path& folder);
  // Whether a drag of `path` may drop here (a folder, CameraDB.sr or a wave file).
  bool dropAccepted(const std::filesystem::path& path) const;
  // A dropped file or folder: chooses its folder, or says which names it takes.
  void dropped(const std::filesystem::path& path);
  // A signal or the system ends the program: a running command is stopped at
  // its next safe point (the device left out of update mode), its messages
  // are logged, not boxed, and the window closes once it has ended.
  void closeForSignal(int reason);

  // What the window shows, for views that draw from it and for tests.
  std::string text(int controlId) const;
  bool isEnabled(int controlId) const;
  bool isBusy() const { return running_.has_value(); }
  std::optional<Command> running() const { return running_; }
  bool stopRequested() const { return running_ && line_.stop.requested(); }
  int selectedPortRow() const { return selectedRow_; }
  const PortCatalog& ports() const { return ports_; }
  const std::filesystem::path& folder() const { return inputs_.folder; }
  bool stopQuestionOpen() const { return questionOpen_; }

 private:
  // SessionEvents, from the command's thread.
  void show(Shown what, std::string_view text) override;
  void transferStarted(std::size_t total) override;
  void transferAdvanced(std::size_t done) override;
  void transferEnded() override;

  void start(Command command, int fromControl);
  void ended(Command command, const CommandOutcome& outcome);
  void present(Command command, const CommandOutcome& outcome);
  void setText(int controlId, std::string text);
  void setEnabled(int controlId, bool enabled);
  // The enabled states of idle (a port to open) or working (a device in hand).
  void showState();
  void restoreDeviceFields();
  int focusAfterCommand() const;
  void refreshPortTips();

  DeviceLine& line_;
  CommandInputs& inputs_;
  PortCatalog& ports_;
  CommandRunner& runner_;
  WindowOptions options_;
  WindowView* view_ = nullptr;

  // Written from the command's thread as well.
  mutable std::mutex mutex_;
  std::map<int, std::string> texts_;
  std::map<int, bool> enabled_;
  TransferEstimate estimate_;
  // A transfer's status text changes with every block, far more often than
  // anyone reads it: the view gets it a few times a second, and the last one
  // when the transfer ends.
  bool transferring_ = false;
  bool statusHeld_ = false;
  std::chrono::steady_clock::time_point statusShownAt_;

  int selectedRow_;
  std::optional<Command> running_;
  int commandFrom_ = control::kStaticText;
  // The device the last Open found, shown in the window; nullopt when none
  // is open (idle).
  bool working_ = false;
  std::optional<DeviceInfo> device_;
  bool questionOpen_ = false;
  std::optional<CommandOutcome> pendingOutcome_;
  std::optional<Command> pendingCommand_;
  bool closing_ = false;
};

}  // namespace kv

// The main dialog window: built from the main dialog template, it presents the
// WindowModel and routes its buttons to the device commands, which run on a
// worker thread one at a time.
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "operations/commands.h"
#include "operations/transfer_estimate.h"
#include "operations/transfer_progress.h"
#include "operations/work_folder.h"
#include "qt/command_runner.h"
#include "qt/dialog_builder.h"
#include "window/window_model.h"

class QComboBox;
class QMessageBox;

namespace kv::ui {

class MessageBoxResponder;

class MainWindow final : public QDialog, public WindowPresenter, public TransferProgress {
  Q_OBJECT

 public:
  // Registers `model` with the context under the window's caption and presents
  // it for as long as the window exists. The window works in the folder that
  // `folders` remembers, and remembers the one the user chooses there.
  MainWindow(UpdaterContext& context, WindowModel& model, MessageBoxResponder& responder,
             FolderStore& folders, QWidget* parent = nullptr);
  // Waits for a running command, serving its message boxes meanwhile.
  ~MainWindow() override;

  // The widget of an addressable control, nullptr for an unknown ID.
  QWidget* control(int controlId) const;
  // Every widget made from the template, in the template's order.
  const std::vector<QWidget*>& templateWidgets() const { return widgets_; }
  const DialogUnits& dialogUnits() const { return units_; }

  bool isBusy() const { return runner_.isBusy(); }
  // Starts a command unless one is running.
  bool startCommand(Command command);
  // The window's menu command: the About entry (command 16) opens the About box.
  void systemCommand(int commandId);
  void showAbout();

  // Makes `folder` the window's folder and remembers it; refused while a
  // command runs.
  bool chooseFolder(const std::filesystem::path& folder);

  // OK is the database update and never closes the window.
  void accept() override;
  // EXIT, Esc and the close box. While a command runs they ask whether to
  // stop it; once a stop is asked for, they say the device is busy.
  void reject() override;

  // A signal asked the program to end: a running command is stopped at its
  // next safe point (the device left out of update mode), then the window
  // closes. From then on message boxes go to standard error instead of
  // waiting for a user who may be gone.
  void closeForSignal(int signal);

  // WindowPresenter; called on the worker thread while a command runs.
  void fieldTextChanged(int controlId, const std::string& text) override;
  void controlEnabledChanged(int controlId, bool enabled) override;
  void presentMessage(const std::string& text) override;
  void presentOwnedMessage(const std::string& text, const std::string& caption) override;

  // TransferProgress; called on the worker thread. The bar shows while a
  // transfer runs, with its percentage and the time left.
  void transferStarted(std::size_t total) override;
  void transferAdvanced(std::size_t done) override;
  void transferEnded() override;

 signals:
  void commandFinished(kv::Command command, bool succeeded);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // CameraDB.sr, a wave file or a folder dropped on the window chooses its folder.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildControls();
  void fillPortList();
  void presentModel();
  void focusFirstTabStop();
  void runButton(int controlId);
  void applyFieldText(int controlId, const QString& text);
  void showBox(const QString& text, const QString& caption, QWidget* owner);
  // True when the user answers Yes to `question`.
  bool ask(const QString& question, const QString& caption);
  void browseForFolder();
  // Runs `show` on the user-interface thread and returns when it has.
  template <typename Show>
  void onUiThreadAndWait(Show show);

  UpdaterContext& context_;
  WindowModel& model_;
  MessageBoxResponder& responder_;
  FolderStore& folders_;
  DialogUnits units_;
  CommandRunner runner_;
  std::vector<QWidget*> widgets_;
  std::map<int, QWidget*> controls_;
  QComboBox* portList_ = nullptr;
  void showProgress(int value, const QString& text);

  bool closingForSignal_ = false;
  // Worker-thread side of the bar.
  TransferEstimate estimate_;
  QMessageBox* openBox_ = nullptr;
};

}  // namespace kv::ui

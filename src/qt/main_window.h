// The main dialog window in Qt: built from the main dialog template, it draws
// what the window controller says and hands it what the user does. The rules
// (which button runs what, when anything is enabled, the stop question, drops)
// are the controller's.
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "qt/dialog_builder.h"
#include "window/window_controller.h"

class QComboBox;
class QMessageBox;

namespace kv::ui {

class MessageBoxResponder;

class MainWindow final : public QDialog, public WindowView {
  Q_OBJECT

 public:
  // Shows `controller`'s window for as long as this exists.
  MainWindow(WindowController& controller, MessageBoxResponder& responder,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // The widget of an addressable control, nullptr for an unknown ID.
  QWidget* control(int controlId) const;
  // Every widget made from the template, in the template's order.
  const std::vector<QWidget*>& templateWidgets() const { return widgets_; }
  const DialogUnits& dialogUnits() const { return units_; }

  // The window's menu command: the About entry (command 16) opens the About box.
  void systemCommand(int commandId);
  void showAbout();

  // OK is the database update and never closes the window.
  void accept() override;
  // EXIT, Esc and the close box.
  void reject() override;

  // WindowView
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
  void commandEnded(Command command, bool succeeded) override;

 signals:
  void commandFinished(kv::Command command, bool succeeded);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void applyText(int controlId, const QString& text);
  // Runs `change` on the window's thread, after the changes handed over before it.
  template <typename Change>
  void onWindowThread(Change change);

  WindowController& controller_;
  MessageBoxResponder& responder_;
  DialogUnits units_;
  std::vector<QWidget*> widgets_;
  std::map<int, QWidget*> controls_;
  QComboBox* portList_ = nullptr;
  QMessageBox* question_ = nullptr;
  QMessageBox* box_ = nullptr;
};

}  // namespace kv::ui

// Runs the window's commands one at a time on a worker thread, so that the
// window keeps painting while a command talks to the device.
#pragma once

#include <QObject>
#include <thread>

#include "operations/commands.h"

namespace kv::ui {

class CommandRunner final : public QObject {
  Q_OBJECT

 public:
  explicit CommandRunner(UpdaterContext& context, QObject* parent = nullptr);
  // Joins the worker; a running command is waited for.
  ~CommandRunner() override;

  // All members are for the user-interface thread.
  bool isBusy() const { return busy_; }
  // False, and nothing happens, while another command runs.
  bool start(Command command);

 signals:
  void commandStarted(kv::Command command);
  // Posted by the worker after everything the command showed.
  void commandFinished(kv::Command command, bool succeeded);

 private:
  UpdaterContext& context_;
  std::jthread worker_;
  bool busy_ = false;
};

}  // namespace kv::ui

// The window's command worker, telling the Qt window of each command's start
// and end as signals on the user-interface thread.
#pragma once

#include <QObject>

#include "operations/command_worker.h"

namespace kv::ui {

class CommandRunner final : public QObject {
  Q_OBJECT

 public:
  explicit CommandRunner(UpdaterContext& context, QObject* parent = nullptr);
  // Joins the worker; a running command is waited for.
  ~CommandRunner() override;

  // All members are for the user-interface thread.
  bool isBusy() const { return worker_.isBusy(); }
  // False, and nothing happens, while another command runs.
  bool start(Command command);
  std::optional<Command> running() const { return worker_.running(); }
  bool requestStop() { return worker_.requestStop(); }
  bool stopRequested() const { return worker_.stopRequested(); }

 signals:
  void commandStarted(kv::Command command);
  // Posted by the worker after everything the command showed.
  void commandFinished(kv::Command command, bool succeeded);

 private:
  CommandWorker worker_;
};

}  // namespace kv::ui

#include "qt/command_runner.h"

namespace kv::ui {

CommandRunner::CommandRunner(UpdaterContext& context, QObject* parent)
    : QObject(parent), worker_(context) {}

CommandRunner::~CommandRunner() = default;

bool CommandRunner::start(Command command) {
  return worker_.start(
      command, [this, command] { emit commandStarted(command); },
      [this](Command finished, bool succeeded) {
        // Queued behind the texts the command posted, so the window has
        // shown them all when it hears of the end.
        QMetaObject::invokeMethod(
            this,
            [this, finished, succeeded] {
              worker_.ended();
              emit commandFinished(finished, succeeded);
            },
            Qt::QueuedConnection);
      });
}

}  // namespace kv::ui

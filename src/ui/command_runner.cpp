#include "ui/command_runner.h"

namespace kv::ui {

CommandRunner::CommandRunner(UpdaterContext& context, QObject* parent)
    : QObject(parent), context_(context) {}

CommandRunner::~CommandRunner() = default;

bool CommandRunner::start(Command command) {
  if (busy_) return false;
  // The previous worker has already posted its end, so this does not block.
  if (worker_.joinable()) worker_.join();
  busy_ = true;
  emit commandStarted(command);
  worker_ = std::jthread([this, command] {
    const bool succeeded = runCommand(context_, command);
    // Queued behind the texts the command posted, so the window has shown
    // them all when it hears of the end.
    QMetaObject::invokeMethod(
        this,
        [this, command, succeeded] {
          busy_ = false;
          emit commandFinished(command, succeeded);
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace kv::ui

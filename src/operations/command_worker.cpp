#include "operations/command_worker.h"

namespace kv {

bool CommandWorker::start(Command command, const std::function<void()>& starting,
                          Finished finished) {
  if (busy_) return false;
  // The previous worker has already handed over its end, so this does not block.
  if (worker_.joinable()) worker_.join();
  busy_ = true;
  command_ = command;
  // A stop asked of the last command is not one of this command. A signal's
  // stop closes the window instead, so none is cleared here.
  if (!context_.stop.bySignal()) context_.stop.clear();
  if (starting) starting();
  worker_ = std::jthread([this, command, finished = std::move(finished)] {
    const bool succeeded = runCommand(context_, command);
    if (finished) finished(command, succeeded);
  });
  return true;
}

std::optional<Command> CommandWorker::running() const {
  if (!busy_) return std::nullopt;
  return command_;
}

bool CommandWorker::requestStop() {
  if (!busy_ || context_.stop.requested()) return false;
  context_.stop.request(StopRequest::kFromWindow);
  return true;
}

bool CommandWorker::stopRequested() const {
  return busy_ && context_.stop.requested();
}

}  // namespace kv

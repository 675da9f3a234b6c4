#include "operations/command_worker.h"

namespace kv {

bool CommandWorker::start(Command command, const std::function<void()>& starting,
                          Finished finished) {
  if (busy_) return false;
  // The previous worker has already handed over its end, so this does not block.
  if (worker_.joinable()) worker_.join();
  busy_ = true;
  if (starting) starting();
  worker_ = std::jthread([this, command, finished = std::move(finished)] {
    const bool succeeded = runCommand(context_, command);
    if (finished) finished(command, succeeded);
  });
  return true;
}

}  // namespace kv

#include "window/threaded_runner.h"

namespace kv {

void ThreadedRunner::run(std::function<CommandOutcome()> work,
                         std::function<void(CommandOutcome)> ended) {
  // The previous worker has already handed over its end, so this does not block.
  if (worker_.joinable()) worker_.join();
  worker_ = std::jthread([this, work = std::move(work), ended = std::move(ended)] {
    CommandOutcome outcome = work();
    // Behind every text the command showed, so that they are all shown first.
    post_([ended, outcome = std::move(outcome)] { ended(outcome); });
  });
}

}  // namespace kv

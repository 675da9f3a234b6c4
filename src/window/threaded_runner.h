// Runs the window's commands one at a time on a worker thread, so that a
// window keeps painting while a command talks to the device. Every desktop
// window uses it; each tells it only how to reach its own thread.
#pragma once

#include <functional>
#include <thread>

#include "window/window_controller.h"

namespace kv {

class ThreadedRunner final : public CommandRunner {
 public:
  // Hands a function to the window's thread, to run there after everything
  // handed over before it.
  using Post = std::function<void(std::function<void()>)>;

  explicit ThreadedRunner(Post post) : post_(std::move(post)) {}
  // Joins the worker: a running command is waited for.
  ~ThreadedRunner() override = default;

  void run(std::function<CommandOutcome()> work,
           std::function<void(CommandOutcome)> ended) override;

 private:
  Post post_;
  std::jthread worker_;
};

}  // namespace kv

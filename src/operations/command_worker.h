// Runs the window's commands one at a time on a worker thread, so that a
// window keeps painting while a command talks to the device. Every window
// uses it the same way; each tells it only how to reach its own thread.
#pragma once

#include <functional>
#include <optional>
#include <thread>

#include "operations/commands.h"

namespace kv {

class CommandWorker {
 public:
  // Called on the worker once the command has ended and shown everything it
  // showed; it hands the end over to the window's own thread, which then
  // calls ended().
  using Finished = std::function<void(Command command, bool succeeded)>;

  explicit CommandWorker(UpdaterContext& context) : context_(context) {}
  // Joins the worker: a running command is waited for, so a window that
  // serves the command's message boxes must see it end first.
  ~CommandWorker() = default;
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // The rest is for the window's own thread.
  bool isBusy() const { return busy_; }
  // False, and nothing happens, while another command runs. `starting` runs
  // first, on this thread, before the worker does anything: the window shows
  // itself busy there, so that the command keeps the port it started with.
  bool start(Command command, const std::function<void()>& starting, Finished finished);
  // The window has taken in the end that `finished` handed over.
  void ended() { busy_ = false; }

  // The command that runs, nullopt when none does.
  std::optional<Command> running() const;
  // Asks the running command to stop at its next safe point, exactly as
  // Ctrl+C does on the command line: the same messages, the exit token where
  // the line still takes it; but the program's exit status stays as it was.
  // False when none runs or a stop is already asked.
  bool requestStop();
  bool stopRequested() const;

 private:
  UpdaterContext& context_;
  std::jthread worker_;
  bool busy_ = false;
  Command command_ = Command::OpenComPort;
};

}  // namespace kv

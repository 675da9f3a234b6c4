// Shows a command as lines of text: each text it shows on `out` as it comes,
// its outcome's message on `err`. On a terminal, a transfer's status texts
// share one line with a progress bar and an estimate of the time left.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "operations/transfer_estimate.h"
#include "protocol/outcome.h"
#include "protocol/session_events.h"

namespace kv::cli {

// Where `out` goes: a file or a pipe, which get one line per text, or a
// terminal, which gets the progress bar. A terminal that does not act on
// escape sequences (a Windows console that refuses them) has the bar redrawn
// over itself with spaces instead.
enum class Output { Stream, Terminal, TerminalWithoutEscapes };

class LinePresenter final : public SessionEvents {
 public:
  LinePresenter(std::ostream& out, std::ostream& err, Output output);

  void show(Shown what, std::string_view text) override;
  // The outcome's message, after its caption where it has one.
  void tell(const Outcome& outcome);
  void tell(std::string_view message);
  const std::string& lastStatus() const { return lastStatus_; }

  void transferStarted(std::size_t total) override;
  void transferAdvanced(std::size_t done) override;
  void transferEnded() override;

 private:
  bool showingBar() const { return output_ != Output::Stream && estimate_.total() > 0; }
  void drawBar(bool force);
  void clearBar();

  std::ostream& out_;
  std::ostream& err_;
  Output output_;
  std::size_t drawnWidth_ = 0;  // of the bar line on the screen, where escapes are not taken
  TransferEstimate estimate_;
  std::string label_;
  std::string lastStatus_;
  std::chrono::steady_clock::time_point lastDrawn_;
  std::chrono::steady_clock::time_point lastFlushed_;
};

}  // namespace kv::cli

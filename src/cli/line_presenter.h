// Presents the window as lines of text: each field text on `out` as it is
// written, each message box on `err`. On a terminal, a transfer's status
// texts share one line with a progress bar and an estimate of the time left.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "operations/transfer_estimate.h"
#include "operations/transfer_progress.h"
#include "window/window_model.h"

namespace kv::cli {

class LinePresenter final : public WindowPresenter, public TransferProgress {
 public:
  LinePresenter(std::ostream& out, std::ostream& err, bool terminal);

  void fieldTextChanged(int controlId, const std::string& text) override;
  void controlEnabledChanged(int, bool) override {}
  void presentMessage(const std::string& text) override;
  void presentOwnedMessage(const std::string& text, const std::string& caption) override;

  void transferStarted(std::size_t total) override;
  void transferAdvanced(std::size_t done) override;
  void transferEnded() override;

 private:
  bool showingBar() const { return terminal_ && estimate_.total() > 0; }
  void drawBar(bool force);
  void clearBar();

  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  TransferEstimate estimate_;
  std::string label_;
  std::chrono::steady_clock::time_point lastDrawn_;
};

}  // namespace kv::cli

#include "cli/line_presenter.h"

#include <cstdio>

#include "res/dialog_templates.h"

namespace kv::cli {
namespace {

constexpr int kBarWidth = 30;
// Redrawing for every block would cost more than the transfer itself.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

LinePresenter::LinePresenter(std::ostream& out, std::ostream& err, bool terminal)
    : out_(out), err_(err), terminal_(terminal) {}

void LinePresenter::show(Shown what, std::string_view text) {
  if (what == Shown::Status) lastStatus_ = text;
  if (showingBar() && what == Shown::Status) {
    label_ = text;
    drawBar(false);
    return;
  }
  clearBar();
  // The window shows the number beside its label; a line needs both.
  if (what == Shown::DataSize)
    out_ << res::kDataSizeLabel << text << ' ' << res::kDataSizeUnit << std::endl;
  else
    out_ << text << std::endl;
  drawBar(true);
}

void LinePresenter::tell(const Outcome& outcome) {
  if (outcome.message.empty()) return;
  tell(outcome.caption.empty() ? outcome.message : outcome.caption + ": " + outcome.message);
}

void LinePresenter::tell(std::string_view message) {
  clearBar();
  err_ << message << std::endl;
  drawBar(true);
}

void LinePresenter::transferStarted(std::size_t total) {
  estimate_.start(total, std::chrono::steady_clock::now());
  label_.clear();
  drawBar(true);
}

void LinePresenter::transferAdvanced(std::size_t done) {
  estimate_.advance(done);
  drawBar(false);
}

void LinePresenter::transferEnded() {
  if (showingBar()) {
    drawBar(true);
    out_ << std::endl;
  }
  estimate_.start(0, std::chrono::steady_clock::now());
}

void LinePresenter::drawBar(bool force) {
  if (!showingBar()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && estimate_.done() < estimate_.total() && now - lastDrawn_ < kRedrawInterval) return;
  lastDrawn_ = now;
  const int filled = estimate_.percent() * kBarWidth / 100;
  std::string bar = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] ";
  bar += estimate_.describe(now);
  if (!label_.empty()) bar += "  " + label_;
  out_ << bar << "\x1b[K" << std::flush;
}

void LinePresenter::clearBar() {
  if (showingBar()) out_ << "\r\x1b[K";
}

}  // namespace kv::cli

#include "cli/line_presenter.h"

#include <cstdio>

#include "res/dialog_templates.h"
#include "window/control_ids.h"

namespace kv::cli {
namespace {

constexpr int kBarWidth = 30;
// Redrawing for every block would cost more than the transfer itself.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string clockText(std::chrono::seconds duration) {
  char text[32];
  const long long total = duration.count();
  std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

}  // namespace

LinePresenter::LinePresenter(std::ostream& out, std::ostream& err, bool terminal)
    : out_(out), err_(err), terminal_(terminal) {}

void LinePresenter::fieldTextChanged(int controlId, const std::string& text) {
  if (showingBar() && controlId == control::kStatusLine) {
    label_ = text;
    drawBar(false);
    return;
  }
  clearBar();
  // The window shows the number beside its label; a line needs both.
  if (controlId == control::kDataSizeField)
    out_ << res::kDataSizeLabel << text << ' ' << res::kDataSizeUnit << std::endl;
  else
    out_ << text << std::endl;
  drawBar(true);
}

void LinePresenter::presentMessage(const std::string& text) {
  clearBar();
  err_ << text << std::endl;
  drawBar(true);
}

void LinePresenter::presentOwnedMessage(const std::string& text, const std::string& caption) {
  clearBar();
  err_ << caption << ": " << text << std::endl;
  drawBar(true);
}

void LinePresenter::transferStarted(std::size_t total) {
  total_ = total;
  done_ = 0;
  label_.clear();
  started_ = std::chrono::steady_clock::now();
  drawBar(true);
}

void LinePresenter::transferAdvanced(std::size_t done) {
  done_ = done;
  drawBar(false);
}

void LinePresenter::transferEnded() {
  if (showingBar()) {
    drawBar(true);
    out_ << std::endl;
  }
  total_ = 0;
}

void LinePresenter::drawBar(bool force) {
  if (!showingBar()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && done_ < total_ && now - lastDrawn_ < kRedrawInterval) return;
  lastDrawn_ = now;
  const double fraction = static_cast<double>(done_) / static_cast<double>(total_);
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string bar = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] ";
  bar += std::to_string(static_cast<int>(fraction * 100)) + "%";
  if (done_ > 0 && done_ < total_) {
    const auto elapsed = now - started_;
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
        elapsed * (static_cast<double>(total_ - done_) / static_cast<double>(done_)));
    bar += " " + clockText(left) + " left";
  }
  if (!label_.empty()) bar += "  " + label_;
  out_ << bar << "\x1b[K" << std::flush;
}

void LinePresenter::clearBar() {
  if (showingBar()) out_ << "\r\x1b[K";
}

}  // namespace kv::cli

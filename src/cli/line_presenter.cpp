#include "cli/line_presenter.h"

#include <cstdio>

#include "res/dialog_templates.h"

namespace kv::cli {
namespace {

constexpr int kBarWidth = 30;
// Redrawing for every block would cost more than the transfer itself.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// A file or pipe gets a transfer's page lines written out once a second:
// with many ports at once, writing them out as they come costs more than the
// transfers themselves.
constexpr auto kPageLinesInterval = std::chrono::seconds(1);
constexpr std::string_view kEraseToLineEnd = "\x1b[K";

// Characters on the screen, taking a UTF-8 sequence as one.
std::size_t screenWidth(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  return width;
}

}  // namespace

LinePresenter::LinePresenter(std::ostream& out, std::ostream& err, Output output)
    : out_(out), err_(err), output_(output) {}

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
    out_ << res::kDataSizeLabel << text << ' ' << res::kDataSizeUnit << '\n';
  else
    out_ << text << '\n';
  // A transfer's page lines all go out, a second's worth at a time.
  const auto now = std::chrono::steady_clock::now();
  const bool pageLine = what == Shown::Status && estimate_.total() > 0;
  if (!pageLine || now - lastFlushed_ >= kPageLinesInterval) {
    out_.flush();
    lastFlushed_ = now;
  }
  drawBar(true);
}

void LinePresenter::tell(const Outcome& outcome) {
  if (outcome.message.empty()) return;
  tell(outcome.caption.empty() ? outcome.message : outcome.caption + ": " + outcome.message);
}

void LinePresenter::tell(std::string_view message) {
  clearBar();
  out_.flush();  // what was shown comes before the message, where both reach one file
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
    out_ << '\n';
  }
  out_.flush();
  estimate_.start(0, std::chrono::steady_clock::now());
}

void LinePresenter::drawBar(bool force) {
  if (!showingBar()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && estimate_.done() < estimate_.total() && now - lastDrawn_ < kRedrawInterval) return;
  lastDrawn_ = now;
  const int filled = estimate_.percent() * kBarWidth / 100;
  std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] ";
  bar += estimate_.describe(now);
  if (!label_.empty()) bar += "  " + label_;
  if (output_ == Output::Terminal) {
    out_ << '\r' << bar << kEraseToLineEnd << std::flush;
    return;
  }
  // Spaces cover what a longer bar line left behind.
  const std::size_t width = screenWidth(bar);
  out_ << '\r' << bar << std::string(drawnWidth_ > width ? drawnWidth_ - width : 0, ' ')
       << std::flush;
  drawnWidth_ = width;
}

void LinePresenter::clearBar() {
  if (!showingBar()) return;
  if (output_ == Output::Terminal) {
    out_ << '\r' << kEraseToLineEnd;
    return;
  }
  out_ << '\r' << std::string(drawnWidth_, ' ') << '\r';
  drawnWidth_ = 0;
}

}  // namespace kv::cli

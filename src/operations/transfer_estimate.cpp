#include "operations/transfer_estimate.h"

#include <cstdio>

namespace kv {

void TransferEstimate::start(std::size_t total, Clock::time_point now) {
  total_ = total;
  done_ = 0;
  started_ = now;
  shownPercent_ = -1;
}

int TransferEstimate::percent() const {
  if (total_ == 0) return 0;
  return static_cast<int>(static_cast<unsigned long long>(done_) * 100 / total_);
}

std::optional<std::chrono::seconds> TransferEstimate::timeLeft(Clock::time_point now) const {
  if (done_ == 0 || done_ >= total_) return std::nullopt;
  const auto elapsed = now - started_;
  return std::chrono::duration_cast<std::chrono::seconds>(
      elapsed * (static_cast<double>(total_ - done_) / static_cast<double>(done_)));
}

std::string TransferEstimate::describe(Clock::time_point now) const {
  std::string text = std::to_string(percent()) + "%";
  if (const auto left = timeLeft(now)) text += " " + clockText(*left) + " left";
  return text;
}

std::optional<std::string> TransferEstimate::refresh(std::size_t done, Clock::time_point now) {
  advance(done);
  if (percent() == shownPercent_ && now - shownAt_ < kRefresh) return std::nullopt;
  shownPercent_ = percent();
  shownAt_ = now;
  return describe(now);
}

std::string TransferEstimate::clockText(std::chrono::seconds duration) {
  char text[32];
  const long long total = duration.count();
  std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

}  // namespace kv

// How far a transfer has got and how long is left, from the blocks or records
// moved so far: the one estimate every front end shows.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace kv {

class TransferEstimate {
 public:
  using Clock = std::chrono::steady_clock;

  void start(std::size_t total, Clock::time_point now);
  void advance(std::size_t done) { done_ = done; }

  std::size_t total() const { return total_; }
  std::size_t done() const { return done_; }
  // 0 to 100, rounded down; 100 only once everything has moved.
  int percent() const;
  // From the pace so far; none before the first piece has moved, or after the last.
  std::optional<std::chrono::seconds> timeLeft(Clock::time_point now) const;
  // "42%", then " 1:23 left" while an estimate is known.
  std::string describe(Clock::time_point now) const;
  // Moves to `done` and gives the text a window's bar shows when it is worth
  // showing again: at each new percent, and at least every kRefresh for the
  // time left; none in between, so that a window hears of neither every block
  // nor nothing for a minute.
  std::optional<std::string> refresh(std::size_t done, Clock::time_point now);

  static constexpr auto kRefresh = std::chrono::seconds(1);

  // "m:ss".
  static std::string clockText(std::chrono::seconds duration);

 private:
  std::size_t total_ = 0;
  std::size_t done_ = 0;
  Clock::time_point started_{};
  int shownPercent_ = -1;
  Clock::time_point shownAt_{};
};

}  // namespace kv

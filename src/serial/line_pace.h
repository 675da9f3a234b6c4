// Holds a writer to the pace of the line it writes to. A port's buffer lets a
// writer run far ahead of the line (a pseudo-terminal takes 64 KiB at once),
// and progress counted from bytes written would run ahead of what the device
// has. Two measures, as neither alone is enough: a clock at the line's rate
// (some ports report no output queue), and the port's own output queue where
// it reports one (a port that runs slower than its rate). Once the allowance
// is used up the writer waits until half of it is left, so that it wakes a
// few times a second rather than for every block. Every wait is bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>

namespace kv {

class LinePace {
 public:
  using Clock = std::chrono::steady_clock;
  // How the writer waits: blocking by default. A browser page must not block
  // its one thread, so its link hands a wait that yields to the page.
  using WaitUntil = void (*)(Clock::time_point);

  explicit LinePace(WaitUntil waitUntil =
                        [](Clock::time_point until) { std::this_thread::sleep_until(until); })
      : waitUntil_(waitUntil) {}

  // `allowance`: the line time that may wait in the port; zero lets the
  // writer run ahead.
  void start(int baud, int bitsPerByte, std::chrono::milliseconds allowance,
             std::chrono::milliseconds stallLimit) {
    byteTime_ = std::chrono::nanoseconds(std::chrono::seconds(bitsPerByte)) / baud;
    allowance_ = allowance;
    stallLimit_ = stallLimit;
    lineClear_ = Clock::now();
  }

  // After `written` bytes went to the port. `queued` asks the port how many
  // bytes wait in it, nullopt when it does not tell.
  void wrote(std::size_t written, const std::function<std::optional<long>()>& queued) {
    if (allowance_.count() <= 0 || byteTime_.count() <= 0) return;
    const auto now = Clock::now();
    lineClear_ = std::max(lineClear_, now) + byteTime_ * written;
    if (lineClear_ - now > allowance_) waitUntil_(lineClear_ - allowance_ / 2);

    const long allowedBytes = static_cast<long>(allowance_ / byteTime_);
    std::optional<long> waiting = queued();
    if (!waiting || *waiting <= allowedBytes) return;
    const auto started = Clock::now();
    while (waiting && *waiting > allowedBytes / 2 && Clock::now() - started < stallLimit_) {
      waitUntil_(Clock::now() + byteTime_ * (*waiting - allowedBytes / 2));
      waiting = queued();
    }
  }

 private:
  WaitUntil waitUntil_;
  std::chrono::nanoseconds byteTime_{};
  std::chrono::milliseconds allowance_{};
  std::chrono::milliseconds stallLimit_{};
  Clock::time_point lineClear_{};
};

}  // namespace kv

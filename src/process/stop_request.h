// A request to stop the running command at its next safe point, made from a
// signal handler (Ctrl+C, a closed terminal, a terminate request) or from the
// window. Setting it is one lock-free store, so a handler may do it; the work
// of stopping happens in ordinary code that looks at it.
#pragma once

#include <atomic>

namespace kv {

class StopRequest {
 public:
  // The reason of a stop the user asked for in the window: no signal, so
  // the program ends as it would have.
  static constexpr int kFromWindow = -1;

  // `reason` is the signal number, or kFromWindow. The first reason stands:
  // a second Ctrl+C while stopping changes nothing. Only a signal takes over
  // from the window's own request, so that the program still ends as the
  // signal asks.
  void request(int reason) noexcept {
    int current = 0;
    while ((current == 0 || (current == kFromWindow && reason != kFromWindow)) &&
           !reason_.compare_exchange_weak(current, reason, std::memory_order_relaxed)) {
    }
  }
  bool requested() const noexcept { return reason_.load(std::memory_order_relaxed) != 0; }
  // Whether a signal asked for the stop.
  bool bySignal() const noexcept { return reason() > 0; }
  int reason() const noexcept { return reason_.load(std::memory_order_relaxed); }
  void clear() noexcept {
    reason_.store(0, std::memory_order_relaxed);
    reported_.store(false, std::memory_order_relaxed);
  }

  // The user is told of a stop once: true for the first caller only, who
  // then shows what the stop left behind.
  bool claimReport() noexcept { return !reported_.exchange(true); }
  bool reported() const noexcept { return reported_.load(); }

 private:
  static_assert(std::atomic<int>::is_always_lock_free);
  std::atomic<int> reason_{0};
  std::atomic<bool> reported_{false};
};

}  // namespace kv

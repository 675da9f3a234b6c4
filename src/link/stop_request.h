// A request to stop the running command at its next safe point, made from a
// signal handler (Ctrl+C, a closed terminal, a terminate request) or from the
// window. Setting it is one lock-free store, so a handler may do it; the work
// of stopping happens in ordinary code that looks at it.
#pragma once

#include <atomic>

namespace kv {

class StopRequest {
 public:
  // `reason` is the signal number (or any non-zero code). The first reason
  // stands: a second Ctrl+C while stopping changes nothing.
  void request(int reason) noexcept {
    int none = 0;
    reason_.compare_exchange_strong(none, reason, std::memory_order_relaxed);
  }
  bool requested() const noexcept { return reason_.load(std::memory_order_relaxed) != 0; }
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

// Calls handed to the dialog's thread from any thread, as messages posted to
// the dialog: they run there in the order they came, behind every message
// posted before them. A command's thread reaches the window only this way.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace kv::win32 {

class DialogQueue {
 public:
  // The message that carries a call; the dialog hands its lParam to run().
  static constexpr UINT kCallMessage = WM_APP + 1;

  // On the dialog's thread, once the dialog exists.
  void attach(HWND dialog) { dialog_ = dialog; }
  // On the dialog's thread, as it goes: calls not yet run are dropped, as
  // is every call posted from now on.
  void detach();

  // From any thread.
  void post(std::function<void()> call) const;
  bool onDialogThread() const;

  // Runs the call a kCallMessage carries.
  static void run(LPARAM call);

  // On the dialog's thread: runs the calls posted, and no other message,
  // until `done` holds or `limit` has passed.
  void runCallsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) const;

 private:
  std::atomic<HWND> dialog_ = nullptr;
};

}  // namespace kv::win32

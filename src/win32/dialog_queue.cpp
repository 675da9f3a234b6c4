#include "win32/dialog_queue.h"

#include <memory>

namespace kv::win32 {
namespace {

using Call = std::function<void()>;

}  // namespace

void DialogQueue::detach() {
  const HWND dialog = dialog_.exchange(nullptr);
  if (!dialog) return;
  MSG message;
  while (PeekMessageW(&message, dialog, kCallMessage, kCallMessage, PM_REMOVE))
    delete reinterpret_cast<Call*>(message.lParam);
}

void DialogQueue::post(Call call) const {
  const HWND dialog = dialog_;
  if (!dialog) return;
  auto posted = std::make_unique<Call>(std::move(call));
  // The dialog owns the call once the post has succeeded.
  if (PostMessageW(dialog, kCallMessage, 0, reinterpret_cast<LPARAM>(posted.get())))
    posted.release();
}

bool DialogQueue::onDialogThread() const {
  const HWND dialog = dialog_;
  return dialog && GetWindowThreadProcessId(dialog, nullptr) == GetCurrentThreadId();
}

void DialogQueue::run(LPARAM call) {
  const std::unique_ptr<Call> posted(reinterpret_cast<Call*>(call));
  (*posted)();
}

void DialogQueue::runCallsUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A call may close the dialog, and the calls left go with it.
  const HWND dialog = dialog_;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, dialog, kCallMessage, kCallMessage, PM_REMOVE))
      run(message.lParam);
    if (done()) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_POSTMESSAGE);
  }
}

}  // namespace kv::win32

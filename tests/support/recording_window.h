// The main window's model with a presenter that records what the user would
// have seen, in order, and answers every message box at once.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "window/window_model.h"

namespace kv::test {

// One write to a field: the control it went to and the text it was given, comparable as a whole so
// a test can match a recorded sequence against an expected one.
struct ShownText {
  int controlId;
  std::string text;
  friend bool operator==(const ShownText&, const ShownText&) = default;
};

// A box shown with a caption, kept apart from the plain messages so a test can tell which kind of
// box the model chose.
struct OwnedMessage {
  std::string text;
  std::string caption;
  friend bool operator==(const OwnedMessage&, const OwnedMessage&) = default;
};

class RecordingWindow final : public WindowPresenter {
 public:
  // The model is a member and is already built when this body runs, and the destructor body runs
  // before it is destroyed, so the model never holds a presenter that is gone.
  RecordingWindow() { model.setPresenter(this); }
  ~RecordingWindow() override { model.setPresenter(nullptr); }

  void fieldTextChanged(int controlId, const std::string& text) override {
    // Each recording and each read holds the one mutex, so a report from another thread never
    // races a test reading the lists.
    std::lock_guard lock(mutex_);
    texts_.push_back({controlId, text});
  }
  // Enabled states are not recorded; only texts and messages are.
  void controlEnabledChanged(int, bool) override {}
  void presentMessage(const std::string& text) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(text);
  }
  void presentOwnedMessage(const std::string& text, const std::string& caption) override {
    std::lock_guard lock(mutex_);
    ownedMessages_.push_back({text, caption});
  }

  // Returns a copy made under the lock, so the caller can scan it while recording goes on.
  std::vector<ShownText> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  // The texts written to one field, in order.
  std::vector<std::string> textsOf(int controlId) const {
    std::vector<std::string> found;
    // Filters a locked snapshot, so a field written to after the copy shows up only on a later
    // call.
    for (const ShownText& shown : texts())
      if (shown.controlId == controlId) found.push_back(shown.text);
    return found;
  }
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<OwnedMessage> ownedMessages() const {
    std::lock_guard lock(mutex_);
    return ownedMessages_;
  }

  WindowModel model;

 private:
  mutable std::mutex mutex_;
  std::vector<ShownText> texts_;
  std::vector<std::string> messages_;
  std::vector<OwnedMessage> ownedMessages_;
};

}  // namespace kv::test

// What the user would have been told of the commands: every text a command
// showed while it ran, in order, and the message each one ended with, told
// once the command had returned, as a front end tells it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "protocol/outcome.h"
#include "protocol/session_events.h"

namespace kv::test {

struct ShownText {
  Shown what;
  std::string text;
  friend bool operator==(const ShownText&, const ShownText&) = default;
};

struct OwnedMessage {
  std::string text;
  std::string caption;
  friend bool operator==(const OwnedMessage&, const OwnedMessage&) = default;
};

class RecordingUser final : public SessionEvents {
 public:
  void show(Shown what, std::string_view text) override {
    texts_.push_back({what, std::string(text)});
  }

  // A command's outcome: a plain box for a message without a caption, the
  // window's own box for one with it; nothing when there is no message.
  void tell(const Outcome& outcome) {
    if (outcome.message.empty()) return;
    if (outcome.caption.empty())
      messages_.push_back(outcome.message);
    else
      ownedMessages_.push_back({outcome.message, outcome.caption});
  }

  const std::vector<ShownText>& texts() const { return texts_; }
  // The texts shown in one place, in order.
  std::vector<std::string> textsOf(Shown what) const {
    std::vector<std::string> found;
    for (const ShownText& shown : texts_)
      if (shown.what == what) found.push_back(shown.text);
    return found;
  }
  // What one place shows now: the last text shown there; empty when none was.
  std::string shownNow(Shown what) const {
    const std::vector<std::string> shown = textsOf(what);
    return shown.empty() ? std::string() : shown.back();
  }
  const std::vector<std::string>& messages() const { return messages_; }
  const std::vector<OwnedMessage>& ownedMessages() const { return ownedMessages_; }
  bool toldAnything() const { return !messages_.empty() || !ownedMessages_.empty(); }

 private:
  std::vector<ShownText> texts_;
  std::vector<std::string> messages_;
  std::vector<OwnedMessage> ownedMessages_;
};

// Passes every event on to another; a test overrides the events it watches.
class ForwardingEvents : public SessionEvents {
 public:
  explicit ForwardingEvents(SessionEvents& inner) : inner_(inner) {}
  void show(Shown what, std::string_view text) override { inner_.show(what, text); }
  void transferStarted(std::size_t total) override { inner_.transferStarted(total); }
  void transferAdvanced(std::size_t done) override { inner_.transferAdvanced(done); }
  void transferEnded() override { inner_.transferEnded(); }

 private:
  SessionEvents& inner_;
};

}  // namespace kv::test

// Who answers the window's message boxes: the user, or a test.
#pragma once

class QMessageBox;

namespace kv::ui {

class MessageBoxResponder {
 public:
  virtual ~MessageBoxResponder() = default;
  // Shows the prepared box and returns once it has been acknowledged.
  // Called on the user-interface thread.
  virtual void respond(QMessageBox& box) = 0;
};

// Runs each box modally until the user presses OK.
class UserResponder final : public MessageBoxResponder {
 public:
  void respond(QMessageBox& box) override;
};

}  // namespace kv::ui

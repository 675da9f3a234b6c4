// The main window's state (field texts, enabled controls, the port selection),
// kept once and presented by every front end. Operations write it through
// WindowServices; presenters observe it. Safe to use from a worker thread
// while a presenter reads it from its own.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "window/window_services.h"

namespace kv {

// What a front end does with the model's changes and message boxes.
class WindowPresenter {
 public:
  virtual ~WindowPresenter() = default;
  virtual void fieldTextChanged(int controlId, const std::string& text) = 0;
  virtual void controlEnabledChanged(int controlId, bool enabled) = 0;
  // Both return once the user has acknowledged the box.
  virtual void presentMessage(const std::string& text) = 0;
  virtual void presentOwnedMessage(const std::string& text, const std::string& caption) = 0;
};

class WindowModel final : public WindowServices {
 public:
  // Starts from the main dialog template's texts and enabled states.
  WindowModel();

  void setPresenter(WindowPresenter* presenter);

  std::string fieldText(int controlId) const;
  bool isEnabled(int controlId) const;
  void setSelectedPortIndex(int index);

  // WindowServices
  void setFieldText(DisplayField field, std::string_view text) override;
  void enableControl(int controlId, bool enabled) override;
  int selectedPortIndex() const override;
  void showMessage(std::string_view text) override;
  void showOwnedMessage(std::string_view text, std::string_view caption) override;

 private:
  WindowPresenter* presenter() const;

  mutable std::mutex mutex_;
  std::map<int, std::string> texts_;
  std::map<int, bool> enabled_;
  int selectedPortIndex_;
  WindowPresenter* presenter_ = nullptr;
};

}  // namespace kv

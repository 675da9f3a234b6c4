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
  // Whether the control is enabled as the window shows it: as the commands
  // left it, and never a command control while a command runs.
  bool isEnabled(int controlId) const;
  // Ignored while a command runs: the command keeps the port it started with.
  void setSelectedPortIndex(int index);

  // While busy, the port list, "Open COM Port" and the four operation buttons
  // show disabled, so that nothing else can start and the user sees it; the
  // states commands set meanwhile take effect when it ends.
  void setBusy(bool busy);
  bool isBusy() const;

  // WindowServices
  void setFieldText(DisplayField field, std::string_view text) override;
  void enableControl(int controlId, bool enabled) override;
  int selectedPortIndex() const override;
  void showMessage(std::string_view text) override;
  void showOwnedMessage(std::string_view text, std::string_view caption) override;

 private:
  WindowPresenter* presenter() const;
  bool shownEnabled(int controlId) const;  // with mutex_ held

  mutable std::mutex mutex_;
  std::map<int, std::string> texts_;
  std::map<int, bool> enabled_;
  int selectedPortIndex_;
  bool busy_ = false;
  WindowPresenter* presenter_ = nullptr;
};

}  // namespace kv

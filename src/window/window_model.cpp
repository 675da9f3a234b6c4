#include "window/window_model.h"

#include "res/dialog_templates.h"

namespace kv {

WindowModel::WindowModel() : selectedPortIndex_(res::kInitialPortIndex) {
  for (const res::ControlTemplate& control : res::kMainDialogControls) {
    if (control.id == control::kStaticText) continue;
    texts_[control.id] = std::string(control.text);
    enabled_[control.id] = control.enabled;
  }
}

void WindowModel::setPresenter(WindowPresenter* presenter) {
  std::lock_guard lock(mutex_);
  presenter_ = presenter;
}

std::string WindowModel::fieldText(int controlId) const {
  std::lock_guard lock(mutex_);
  const auto found = texts_.find(controlId);
  return found == texts_.end() ? std::string() : found->second;
}

bool WindowModel::isEnabled(int controlId) const {
  std::lock_guard lock(mutex_);
  const auto found = enabled_.find(controlId);
  return found != enabled_.end() && found->second;
}

void WindowModel::setSelectedPortIndex(int index) {
  std::lock_guard lock(mutex_);
  selectedPortIndex_ = index;
}

int WindowModel::selectedPortIndex() const {
  std::lock_guard lock(mutex_);
  return selectedPortIndex_;
}

// Presenters are called outside the lock so that they may read the model back.
void WindowModel::setFieldText(DisplayField field, std::string_view text) {
  const int id = static_cast<int>(field);
  WindowPresenter* presenter;
  std::string stored(text);
  {
    std::lock_guard lock(mutex_);
    texts_[id] = stored;
    presenter = presenter_;
  }
  if (presenter) presenter->fieldTextChanged(id, stored);
}

void WindowModel::enableControl(int controlId, bool enabled) {
  WindowPresenter* presenter;
  {
    std::lock_guard lock(mutex_);
    enabled_[controlId] = enabled;
    presenter = presenter_;
  }
  if (presenter) presenter->controlEnabledChanged(controlId, enabled);
}

WindowPresenter* WindowModel::presenter() const {
  std::lock_guard lock(mutex_);
  return presenter_;
}

void WindowModel::showMessage(std::string_view text) {
  if (WindowPresenter* shown = presenter()) shown->presentMessage(std::string(text));
}

void WindowModel::showOwnedMessage(std::string_view text, std::string_view caption) {
  if (WindowPresenter* shown = presenter())
    shown->presentOwnedMessage(std::string(text), std::string(caption));
}

}  // namespace kv

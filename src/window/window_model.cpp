#include "window/window_model.h"

#include <algorithm>
#include <iterator>
#include <vector>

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

namespace {

bool isCommandControl(int controlId) {
  return std::find(std::begin(control::kCommandControls), std::end(control::kCommandControls),
                   controlId) != std::end(control::kCommandControls);
}

}  // namespace

bool WindowModel::shownEnabled(int controlId) const {
  const auto found = enabled_.find(controlId);
  return found != enabled_.end() && found->second && !(busy_ && isCommandControl(controlId));
}

bool WindowModel::isEnabled(int controlId) const {
  std::lock_guard lock(mutex_);
  return shownEnabled(controlId);
}

void WindowModel::setSelectedPortIndex(int index) {
  std::lock_guard lock(mutex_);
  if (!busy_) selectedPortIndex_ = index;
}

void WindowModel::setBusy(bool busy) {
  std::vector<std::pair<int, bool>> shown;
  WindowPresenter* presenter;
  {
    std::lock_guard lock(mutex_);
    busy_ = busy;
    for (const int id : control::kCommandControls) shown.emplace_back(id, shownEnabled(id));
    presenter = presenter_;
  }
  if (presenter)
    for (const auto& [id, enabled] : shown) presenter->controlEnabledChanged(id, enabled);
}

bool WindowModel::isBusy() const {
  std::lock_guard lock(mutex_);
  return busy_;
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
  bool shown;
  {
    std::lock_guard lock(mutex_);
    enabled_[controlId] = enabled;
    shown = shownEnabled(controlId);
    presenter = presenter_;
  }
  if (presenter) presenter->controlEnabledChanged(controlId, shown);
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

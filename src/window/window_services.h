// The one seam between the device operations and whatever presents the main
// window: the Qt dialog, the command line, or a test's recording fake.
#pragma once

#include <string_view>

#include "window/control_ids.h"

namespace kv {

class WindowServices {
 public:
  virtual ~WindowServices() = default;

  virtual void setFieldText(DisplayField field, std::string_view text) = 0;
  virtual void enableControl(int controlId, bool enabled) = 0;
  // Zero-based selection of the COM port list, -1 when nothing is selected.
  virtual int selectedPortIndex() const = 0;
  // Ownerless box with the application's default caption, no icon and OK;
  // returns once the user has acknowledged it.
  virtual void showMessage(std::string_view text) = 0;
  // Box owned by the main window, with its own caption.
  virtual void showOwnedMessage(std::string_view text, std::string_view caption) = 0;
};

}  // namespace kv

// The window's port list: its rows, the port each row names, and each row's
// tip, which says what the port leads to now.
#pragma once

#include <string>
#include <vector>

#include "serial/port_name.h"

namespace kv {

class PortCatalog {
 public:
  virtual ~PortCatalog() = default;
  virtual std::vector<std::string> rows() const = 0;
  virtual int initialRow() const = 0;
  virtual PortName port(int row) const = 0;
  // One tip per row, read afresh each time: a device may have come or gone.
  virtual std::vector<std::string> tips() const = 0;
};

// COM01 to COM99 of this machine, as the desktop windows list them.
class ComPortCatalog final : public PortCatalog {
 public:
  std::vector<std::string> rows() const override;
  int initialRow() const override;
  PortName port(int row) const override;
  std::vector<std::string> tips() const override;
};

}  // namespace kv

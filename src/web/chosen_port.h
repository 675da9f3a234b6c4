// The page's port list: one row, the port the browser's chooser gave, named
// as the page names it. The browser opens that port itself, so its name has
// no path; nothing on this machine can say where it leads, so it has no tip.
#pragma once

#include <string>
#include <vector>

#include "window/port_catalog.h"

namespace kv::web {

class ChosenPort final : public PortCatalog {
 public:
  void choose(std::string label) { label_ = std::move(label); }

  std::vector<std::string> rows() const override { return {label_}; }
  int initialRow() const override { return 0; }
  PortName port(int /*row*/) const override { return {label_, {}}; }
  std::vector<std::string> tips() const override { return {}; }

 private:
  std::string label_;
};

}  // namespace kv::web

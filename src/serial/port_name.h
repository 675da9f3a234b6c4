// A port as the user knows it and as the system opens it. The front end that
// chose the port names it; the port layer only opens what it is given.
#pragma once

#include <filesystem>
#include <string>

namespace kv {

struct PortName {
  // "COM3", or a device's path made printable: what messages call the port.
  std::string shown;
  // What is opened; empty when the name leads nowhere on this machine. A
  // browser's port is the one its chooser gave, and has no path.
  std::filesystem::path path;
  friend bool operator==(const PortName&, const PortName&) = default;
};

}  // namespace kv

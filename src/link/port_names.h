// Which device node a COM number names on this machine. COM n is the entry
// "COMn" in the ports folder (a link a user makes to /dev/rfcomm0,
// /dev/ttyUSB0, ...); without one it is /dev/ttyS<n-1>, the usual naming.
#pragma once

#include <filesystem>

namespace kv {

// $KVUPDATE_PORTS, else $XDG_CONFIG_HOME/kvupdate/ports, else
// ~/.config/kvupdate/ports.
std::filesystem::path portsFolder();

// Empty for numbers below 1: there is no COM0.
std::filesystem::path comPortPath(int comNumber);

// /dev/ttyS<n-1>: what COM n is without an entry. Empty below 1.
std::filesystem::path usualPortPath(int comNumber);

}  // namespace kv

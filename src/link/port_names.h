// Which device a COM number names on this machine. On Windows COM n is
// \\.\COMn. On Linux it is the entry "COMn" in the ports folder (a link a
// user makes to /dev/rfcomm0, /dev/ttyUSB0, ...), without one /dev/ttyS<n-1>,
// the usual naming.
#pragma once

#include <filesystem>
#include <string_view>

namespace kv {

// Linux only: $KVUPDATE_PORTS, else $XDG_CONFIG_HOME/kvupdate/ports, else
// ~/.config/kvupdate/ports.
std::filesystem::path portsFolder();

// Empty for numbers below 1: there is no COM0.
std::filesystem::path comPortPath(int comNumber);

// /dev/ttyS<n-1>: what COM n is without an entry. Empty below 1.
std::filesystem::path usualPortPath(int comNumber);

// How COM N is found, in words for a usage text (lines indented to follow
// "--com N", each ending in a newline).
std::string_view comPortNaming();

}  // namespace kv

// Which device a COM number names on this machine. On Windows COM n is
// \\.\COMn. On Linux it is the entry "COMn" in the ports folder (a link a
// user makes to /dev/rfcomm0, /dev/ttyUSB0, ...), without one /dev/ttyS<n-1>,
// the usual naming.
// Implemented in port_names_posix.cpp and port_names_win32.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "serial/port_name.h"

namespace kv {

// The window lists COM1 to COM99, and on Linux, where COM n is a name the
// user makes, the command line takes as many.
inline constexpr int kListedComPorts = 99;

// Linux only: $KVUPDATE_PORTS, else $XDG_CONFIG_HOME/kvupdate/ports, else
// ~/.config/kvupdate/ports.
std::filesystem::path portsFolder();

// The highest COM number --com takes. Windows numbers its ports up to 255;
// on Linux COM n is a name the user makes, and it goes as far as the
// window's list.
int highestComNumber();

// Empty for numbers below 1: there is no COM0.
std::filesystem::path comPortPath(int comNumber);

// COM n as messages call it and as this machine opens it.
PortName comPort(int comNumber);

// A device the user named by its path, as typed.
PortName devicePort(const std::string& device);

// /dev/ttyS<n-1>: what COM n is without an entry. Empty below 1.
std::filesystem::path usualPortPath(int comNumber);

// What the port name `port` leads to, the same for every name of one device:
// on Linux its device number, links followed; on Windows the system's name
// of the device, else the name's full form. Nothing when it cannot be told
// (on Linux, a name that leads nowhere yet).
std::optional<std::string> deviceIdentity(const std::filesystem::path& port);

// How COM N is found, in words for a usage text: lines of at most 58
// characters, which the help indents under the option.
std::string_view comPortNaming();

// What the ports command lists, in words for a usage text: lines of at most
// 58 characters, which the help indents under the command.
std::string_view portListingSummary();

}  // namespace kv

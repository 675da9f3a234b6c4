// Every serial port a user might mean. On Linux: what each COM number
// resolves to on this machine, which serial devices no COM number reaches yet
// (and the command that maps one), and which ports-folder entries have gone
// stale. On Windows: every COM port, by the name Device Manager shows.
// Implemented in port_listing_posix.cpp and port_listing_win32.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ports/serial_devices.h"

namespace kv {

enum class PortState {
  Usable,     // a serial device or a served pseudo-terminal
  Stale,      // the entry leads to a node that is gone or nobody serves
  NotSerial,  // the entry leads to something that is no serial port
  Missing,    // no entry, and no UART behind the usual name
};

struct ListedPort {
  int comNumber = 0;            // 0: no COM number reaches the node yet
  std::filesystem::path entry;  // the ports-folder entry; empty when the usual name applies
  std::filesystem::path node;   // where the port leads, every link followed
  PortState state = PortState::Missing;
  std::string what;  // what the node is, or why it is of no use
  std::optional<SerialDevice> device;
  // For a device no COM number reaches: a free COM number and the command
  // that makes the device that port.
  int suggestedComNumber = 0;
  std::string mapCommand;
};

enum class FolderState {
  Present,  // or none is named, as on Windows
  Missing,
  NotFolder,  // something else stands at its name
};

struct PortListing {
  std::filesystem::path folder;
  FolderState folderState = FolderState::Present;
  std::vector<ListedPort> ports;  // by COM number, then the devices without one
};

// What COM `comNumber` resolves to, given the ports folder and the devices.
ListedPort inspectComPort(int comNumber, const std::filesystem::path& folder,
                          const std::vector<SerialDevice>& devices);

// Every entry of the ports folder, every UART reached by its usual COM
// number, and every device no COM number reaches.
PortListing listPorts(const std::filesystem::path& folder,
                      const std::vector<SerialDevice>& devices);
// The same for this machine.
PortListing listPorts();

// One line: "COM3 -> /dev/ttyUSB0  USB serial adaptor 0403:6001 ...".
std::string formatPort(const ListedPort& port, const std::filesystem::path& folder);
// The whole listing, one port a line, each unmapped device with its command.
std::string formatListing(const PortListing& listing);

inline const char* portStateName(PortState state) {
  switch (state) {
    case PortState::Usable:
      return "usable";
    case PortState::Stale:
      return "stale";
    case PortState::NotSerial:
      return "not-serial";
    case PortState::Missing:
      return "missing";
  }
  return "missing";
}

inline const char* folderStateName(FolderState state) {
  switch (state) {
    case FolderState::Present:
      return "present";
    case FolderState::Missing:
      return "missing";
    case FolderState::NotFolder:
      return "not-a-folder";
  }
  return "present";
}

}  // namespace kv

// Texts that say why a port could not be opened and what a port is. Each is
// the second line under "Can not Open COMn", or a word of the port listing.
#pragma once

#include <string>
#include <string_view>

namespace kv::text {

// The command line as the advice below names it, as typed where it is on the
// PATH.
inline constexpr std::string_view kCommandLineName = "kvupdate-cli";

inline constexpr std::string_view kNoSuchPort =
    "No such port,run kvupdate-cli ports to list the ports.";
inline constexpr std::string_view kPermissionDenied =
    "No permission to use the port,add yourself to group dialout and log in again.";
inline constexpr std::string_view kHeldByPrefix = "Port is in use by ";  // + program
inline constexpr std::string_view kHeldByUnknown = "another program";
inline constexpr std::string_view kHeldBySuffix = ",close it and try again.";
// "Port was left marked in use by a program that ended,restart
// kvupdate-devicesim (pid 4242) to free it."
inline constexpr std::string_view kFlagLeftPrefix =
    "Port was left marked in use by a program that ended,restart ";  // + its server
inline constexpr std::string_view kFlagLeftUnknownServer = "the program that serves it";
inline constexpr std::string_view kFlagLeftSuffix = " to free it.";
inline constexpr std::string_view kNotSerialPort =
    "Not a serial port,run kvupdate-cli ports to list the ports.";
inline constexpr std::string_view kPtyUnserved =
    "Nobody serves this pseudo-terminal,start kvupdate-devicesim again or choose another port.";
inline constexpr std::string_view kSettingsRefused =
    "Port refused the line settings,please check the adaptor and try again.";
// A paired Bluetooth port whose device does not answer the call.
inline constexpr std::string_view kDeviceOffOrOutOfRange =
    "Device is switched off or out of range,please check it and try again.";
inline constexpr std::string_view kOpenFailedOtherwise =
    "Port can not be used,run kvupdate-cli --trace to see the system error.";

// `advice` naming the command line as `program` instead: a window whose
// command line is in no folder of the PATH (on Windows, beside it) names its
// full path, quoted where it holds a blank, as a command prompt takes it.
inline std::string namingCommandLine(std::string_view advice, std::string_view program) {
  const std::string named = program.find(' ') == std::string_view::npos
                                ? std::string(program)
                                : "\"" + std::string(program) + "\"";
  std::string text(advice);
  for (std::size_t at = text.find(kCommandLineName); at != std::string::npos;
       at = text.find(kCommandLineName, at + named.size()))
    text.replace(at, kCommandLineName.size(), named);
  return text;
}

// What a node is, in the port listing and the window's port tips.
inline constexpr std::string_view kKindUart = "UART";
inline constexpr std::string_view kKindUsbSerial = "USB serial adaptor";
inline constexpr std::string_view kKindUsbModem = "USB modem (ACM)";
inline constexpr std::string_view kKindBluetooth = "Bluetooth serial port";
inline constexpr std::string_view kKindPseudoTerminal = "pseudo-terminal";
inline constexpr std::string_view kKindSerialDevice = "serial device";
inline constexpr std::string_view kServedBy = "served by ";  // + program
inline constexpr std::string_view kStaleGone = "stale: the node is gone";
inline constexpr std::string_view kStalePtyUnserved = "stale: a pseudo-terminal nobody serves";
inline constexpr std::string_view kNoSuchNode = "no such port";
inline constexpr std::string_view kNotSerialFile = "not a serial port: a regular file";
inline constexpr std::string_view kNotSerialFolder = "not a serial port: a folder";
inline constexpr std::string_view kNotSerialDevice = "not a serial port: a device of another kind";
inline constexpr std::string_view kNoEntryPrefix = "no entry ";  // + COMn in FOLDER
inline constexpr std::string_view kUnmappedHeading = "Serial devices no COM number reaches:";
inline constexpr std::string_view kMapAdvicePrefix = "  to use it as ";  // + COMn: command
inline constexpr std::string_view kNoPorts = "No serial ports found.";
// Windows: "COM5  Standard Serial over Bluetooth link (COM5), Bluetooth, Outgoing
// to 00:11:22:33:44:55", in the words of its COM Ports settings; a port
// Device Manager does not list: "COM1  serial port, system name \Device\Serial0".
inline constexpr std::string_view kKindComPort = "serial port";
inline constexpr std::string_view kSystemName = "system name ";  // + \Device\...
inline constexpr std::string_view kBluetooth = "Bluetooth";
inline constexpr std::string_view kOutgoingTo = "Outgoing to ";  // + address
inline constexpr std::string_view kIncoming = "Incoming";
// "The ports folder ~/.config/kvupdate/ports does not exist."
inline constexpr std::string_view kFolderPrefix = "The ports folder ";
inline constexpr std::string_view kFolderMissing = " does not exist.";
inline constexpr std::string_view kFolderNotFolder = " is not a folder.";

}  // namespace kv::text

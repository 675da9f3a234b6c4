// The serial devices the system knows of, asked of the platform's device
// database. One backend per platform; nothing else in the tool includes its
// headers.
// Implemented in serial_devices_linux.cpp (libudev); Windows lists its ports
// in port_listing_win32.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv {

enum class SerialDeviceKind { Uart, UsbSerial, UsbModem, Bluetooth };

// Which way a Bluetooth serial port connects: an outgoing port calls one
// paired device, an incoming one waits for any device to call the computer.
enum class BluetoothDirection { Unknown, Outgoing, Incoming };

struct SerialDevice {
  std::filesystem::path node;  // e.g. /dev/ttyUSB0
  SerialDeviceKind kind = SerialDeviceKind::Uart;
  std::string stableName;  // a name that survives re-plugging, e.g. /dev/serial/by-id/...
  std::string usbVendorId;
  std::string usbProductId;
  std::string usbSerial;
  std::string manufacturer;
  std::string product;
  std::string bluetoothAddress;
  // Windows only: the name Device Manager shows, and a Bluetooth port's way.
  std::string friendlyName;
  BluetoothDirection direction = BluetoothDirection::Unknown;
};

// UARTs with hardware behind them, USB serial adaptors and modems, and bound
// Bluetooth serial ports, ordered by node.
std::vector<SerialDevice> findSerialDevices();

// Whether `node` is a terminal device that may be a serial port, told without
// opening it (opening a serial port raises its modem lines). The console,
// /dev/tty, /dev/ptmx and the virtual consoles are not.
bool isTerminalNode(const std::filesystem::path& node);

}  // namespace kv

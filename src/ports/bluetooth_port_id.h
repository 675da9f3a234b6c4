// What Windows' device IDs tell of a Bluetooth serial port. Pure text
// parsing, so that every platform builds and tests it.
#pragma once

#include <string>
#include <string_view>

#include "ports/serial_devices.h"

namespace kv {

struct BluetoothPortId {
  bool bluetooth = false;
  BluetoothDirection direction = BluetoothDirection::Unknown;
  std::string address;  // "00:11:22:33:44:55" for an outgoing port, else empty
};

// From a port's hardware ID (its first string) and its device instance ID,
// e.g. BTHENUM\{00001101-...}_LOCALMFG&0002\7&1a2b3c4d&0&001122334455_C00000000.
// The instance part ends in the remote device's address, twelve hex digits,
// all zero for an incoming port. Either ID may carry it; an ID that does not
// read so tells nothing.
BluetoothPortId parseBluetoothPortId(std::string_view hardwareId, std::string_view instanceId);

}  // namespace kv

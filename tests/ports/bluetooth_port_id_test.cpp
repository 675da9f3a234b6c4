// Windows device IDs recorded from real ports, and broken ones: the address
// and direction of a Bluetooth port, and nothing made up for any other.
#include "ports/bluetooth_port_id.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The hardware ID prefix the cases build on; each case adds a backslash and an instance part such
// as "7&1a2b3c4d&0&001122334455_C00000000".
constexpr std::string_view kSpp = "BTHENUM\\{00001101-0000-1000-8000-00805f9b34fb}_LOCALMFG&0002";

// One row: the two IDs handed to the parser, then the three fields expected back; name labels a
// failure through SCOPED_TRACE.
struct IdCase {
  const char* name;
  std::string hardwareId;
  std::string instanceId;
  bool bluetooth;
  BluetoothDirection direction;
  std::string address;
};

// As the cases show, only a BTHENUM enumerator, in any case, makes a port Bluetooth, even when the
// rest of its ID is broken. The address is exactly 12 hex digits, ending with a '_', in the third
// backslash-separated part. It is read from either ID, and the instance ID's address wins over an
// incoming hardware ID.
TEST(BluetoothPortId, ReadsTheRemoteDeviceFromEitherIdAndNothingElse) {
  const std::string spp(kSpp);
  // Digits 001122334455 come back as "00:11:22:33:44:55": pairs joined by colons, in upper case.
  const std::string outgoing = spp + "\\7&1a2b3c4d&0&001122334455_C00000000";
  // All-zero digits mean Incoming, with an empty address rather than zeros.
  const std::string incoming = spp + "\\7&1a2b3c4d&0&000000000000_00000000";
  using enum BluetoothDirection;
  const IdCase cases[] = {
      {"outgoing", outgoing, "", true, Outgoing, "00:11:22:33:44:55"},
      {"address in the instance ID", spp, outgoing, true, Outgoing, "00:11:22:33:44:55"},
      {"upper-case instance ID", spp,
       "BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_VID&0001005D_PID&223B\\7&1A2B3C4D&0&"
       "00a0fe12bcde_C00000000",
       true, Outgoing, "00:A0:FE:12:BC:DE"},
      {"incoming", incoming, "", true, Incoming, ""},
      {"incoming hardware ID, outgoing instance ID", incoming, outgoing, true, Outgoing,
       "00:11:22:33:44:55"},
      {"lower-case enumerator", "bthenum\\{x}_LOCALMFG&0002\\7&1&0&0a0b0c0d0e0f_C0", "", true,
       Outgoing, "0A:0B:0C:0D:0E:0F"},
      {"USB adaptor", "USB\\VID_0403&PID_6001\\A50285BI", "USB\\VID_0403&PID_6001\\A50285BI", false,
       Unknown, ""},
      {"FTDI's own driver", "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000",
       "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", false, Unknown, ""},
      {"12 hex digits on another bus", "USB\\VID_1\\7&1&0&001122334455_C00000000", "", false,
       Unknown, ""},
      {"built-in UART", "ACPI\\PNP0501", "ACPI\\PNP0501\\1", false, Unknown, ""},
      {"no IDs", "", "", false, Unknown, ""},
      {"enumerator alone", "BTHENUM", "BTHENUM\\", true, Unknown, ""},
      {"no instance part", spp, spp, true, Unknown, ""},
      {"empty instance part", spp + "\\", "", true, Unknown, ""},
      {"too few digits", spp + "\\7&1a2b3c4d&0&0011223344_C00000000", "", true, Unknown, ""},
      {"too many digits", spp + "\\7&1a2b3c4d&0&00112233445566_C0", "", true, Unknown, ""},
      {"not hex", spp + "\\7&1a2b3c4d&0&00112233445G_C00000000", "", true, Unknown, ""},
      {"nothing after the address", spp + "\\7&1a2b3c4d&0&001122334455", "", true, Unknown, ""},
      {"no fields", spp + "\\001122334455_C00000000", "", true, Outgoing, "00:11:22:33:44:55"},
      {"a fourth part", outgoing + "\\1", "", true, Unknown, ""},
  };
  // Every field is checked for every row, so a failing row still reports the fields that do match.
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BluetoothPortId port = parseBluetoothPortId(c.hardwareId, c.instanceId);
    EXPECT_EQ(port.bluetooth, c.bluetooth);
    EXPECT_EQ(port.direction, c.direction);
    EXPECT_EQ(port.address, c.address);
  }
}

}  // namespace
}  // namespace kv

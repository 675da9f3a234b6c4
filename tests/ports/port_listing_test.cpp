// The port listing over a ports folder made for the test and a device list
// standing in for the device database.
#include "ports/port_listing.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <fstream>

#include "ports/port_names.h"
#include "support/simulated_device.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

SerialDevice usbAdaptor(const char* node) {
  SerialDevice device;
  device.node = node;
  device.kind = SerialDeviceKind::UsbSerial;
  device.usbVendorId = "0403";
  device.usbProductId = "6001";
  device.manufacturer = "FTDI";
  device.product = "FT232R USB UART";
  device.usbSerial = "A50285BI";
  device.stableName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  return device;
}

SerialDevice device(const char* node, SerialDeviceKind kind) {
  SerialDevice found;
  found.node = node;
  found.kind = kind;
  return found;
}

class PortListingTest : public ::testing::Test {
 protected:
  PortListingTest() : ports(sim.portsFolder()) {
    fs::create_symlink(files.path() / "unplugged", ports / "COM4");
    std::ofstream(ports / "COM5") << "not a port";
    fs::create_symlink(files.path(), ports / "COM6");
    fs::create_symlink("/dev/null", ports / "COM7");
    abandoned = test::abandonedPseudoTerminal();
    fs::create_symlink(abandoned, ports / "COM8");
    std::ofstream(ports / "COMX") << "not an entry";
  }

  const ListedPort* com(const PortListing& listing, int number) {
    for (const ListedPort& port : listing.ports)
      if (port.comNumber == number) return &port;
    return nullptr;
  }

  test::SimulatedDevice sim;
  test::TempFolder files;
  fs::path ports;
  fs::path abandoned;
};

TEST_F(PortListingTest, EveryEntrySaysWhereItLeadsAndWhatThatIs) {
  const fs::path pty = fs::read_symlink(sim.portPath());
  const struct {
    int com;
    fs::path node;
    PortState state;
    std::string what;
  } cases[] = {
      {3, pty, PortState::Usable,
       "pseudo-terminal served by " + std::string(program_invocation_short_name) + " (pid " +
           std::to_string(getpid()) + ")"},
      {4, files.path() / "unplugged", PortState::Stale, "stale: the node is gone"},
      {5, ports / "COM5", PortState::NotSerial, "not a serial port: a regular file"},
      {6, files.path(), PortState::NotSerial, "not a serial port: a folder"},
      {7, "/dev/null", PortState::NotSerial, "not a serial port: a device of another kind"},
      {8, abandoned, PortState::Stale, "stale: a pseudo-terminal nobody serves"},
  };
  ASSERT_FALSE(abandoned.empty());
  // No COM number the tool takes leads there: no port of the listing.
  const std::string beyondReach = "COM" + std::to_string(highestComNumber() + 1);
  fs::create_symlink(pty, ports / beyondReach);
  const PortListing listing = listPorts(ports, {});
  ASSERT_EQ(listing.ports.size(), std::size(cases)) << formatListing(listing);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const ListedPort& port = listing.ports[i];
    SCOPED_TRACE("COM" + std::to_string(c.com));
    EXPECT_EQ(port.comNumber, c.com);
    EXPECT_EQ(port.entry, ports / ("COM" + std::to_string(c.com)));
    EXPECT_EQ(port.node, c.node);
    EXPECT_EQ(port.state, c.state);
    EXPECT_EQ(port.what, c.what);
  }
}

TEST_F(PortListingTest, DevicesNoComNumberReachesComeWithTheCommandThatMapsThem) {
  const std::vector<SerialDevice> devices = {
      device("/dev/rfcomm0", SerialDeviceKind::Bluetooth),
      device("/dev/ttyS0", SerialDeviceKind::Uart),
      usbAdaptor("/dev/ttyUSB0"),
  };
  const PortListing listing = listPorts(ports, devices);
  const std::string text = formatListing(listing);
  // The UART keeps its usual number; COM2 is the first that neither an entry
  // nor a UART takes, then COM9 after the entries 3 to 8.
  EXPECT_EQ(text.substr(0, text.find("COM3")),
            "COM1 -> /dev/ttyS0  UART (no entry COM1 in " + ports.string() + ")\n");
  EXPECT_NE(text.find("Serial devices no COM number reaches:\n"
                      "/dev/rfcomm0  Bluetooth serial port\n"
                      "  to use it as COM2: ln -sf /dev/rfcomm0 " +
                      ports.string() +
                      "/COM2\n"
                      "/dev/ttyUSB0  USB serial adaptor 0403:6001 FTDI FT232R USB UART, serial "
                      "A50285BI, /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
                      "  to use it as COM9: ln -sf "
                      "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 " +
                      ports.string() + "/COM9\n"),
            std::string::npos)
      << text;

  // An entry that makes the adaptor a COM port takes it off the unmapped list.
  fs::create_symlink("/dev/ttyUSB0", ports / "COM10");
  const PortListing mapped = listPorts(ports, devices);
  ASSERT_NE(com(mapped, 10), nullptr);
  EXPECT_EQ(com(mapped, 10)->state, PortState::Usable);
  EXPECT_EQ(mapped.ports.back().node, "/dev/rfcomm0");
}

TEST_F(PortListingTest, ComNumberWithoutEntryShowsTheUsualNameItFallsBackTo) {
  const std::vector<SerialDevice> devices = {device("/dev/ttyS1", SerialDeviceKind::Uart)};
  const ListedPort uart = inspectComPort(2, ports, devices);
  EXPECT_TRUE(uart.entry.empty());
  EXPECT_EQ(uart.state, PortState::Usable);
  EXPECT_EQ(formatPort(uart, ports),
            "COM2 -> /dev/ttyS1  UART (no entry COM2 in " + ports.string() + ")");
  // A usual name without a UART behind it is no port, whether its node exists or not.
  for (const int number : {1, 12}) {
    const ListedPort missing = inspectComPort(number, ports, devices);
    EXPECT_EQ(missing.state, PortState::Missing) << number;
    EXPECT_EQ(missing.what, "no such port") << number;
  }
}

// The console, /dev/tty and the pseudo-terminal multiplexer are terminals,
// but no port a device could be on.
TEST_F(PortListingTest, TerminalsThatAreNoSerialPortAreSaidToBeSo) {
  int number = 20;
  for (const char* node : {"/dev/ptmx", "/dev/console", "/dev/tty"}) {
    SCOPED_TRACE(node);
    fs::create_symlink(node, ports / ("COM" + std::to_string(number)));
    const ListedPort port = inspectComPort(number++, ports, {});
    EXPECT_EQ(port.state, PortState::NotSerial);
    EXPECT_EQ(port.what, "not a serial port: a device of another kind");
  }
}

TEST_F(PortListingTest, AMissingFolderOrAFileInItsPlaceIsToldInOneLine) {
  const struct {
    fs::path folder;
    std::string says;
  } cases[] = {
      {files.path() / "nowhere", "The ports folder " + (files.path() / "nowhere").string() +
                                     " does not exist.\nNo serial ports found.\n"},
      {ports / "COM5", "The ports folder " + (ports / "COM5").string() +
                           " is not a folder.\nNo serial ports found.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatListing(listPorts(c.folder, {})), c.says);
  EXPECT_EQ(formatListing(listPorts(ports, {})).find("The ports folder"), std::string::npos);
}

// Names are anybody's bytes: a link target in Latin-1 or with a line break,
// a process that names itself with escape sequences. The listing, and the
// window's tips, which are its lines, show them escaped.
TEST_F(PortListingTest, NamesFromTheSystemAreShownEscaped) {
  const std::string stale = "  stale: the node is gone\n";
  fs::create_symlink(files.path() / "gone-\xE9", ports / "COM20");
  fs::create_symlink(files.path() / "two\nlines", ports / "COM21");
  char ownName[16] = {};
  ASSERT_EQ(prctl(PR_GET_NAME, ownName), 0);
  ASSERT_EQ(prctl(PR_SET_NAME, "\x1B[31msim\x1B[0m"), 0);
  const std::string text = formatListing(listPorts(ports, {}));
  prctl(PR_SET_NAME, ownName);

  for (const std::string& line :
       {"COM20 -> " + files.path().string() + "/gone-\\xE9" + stale,
        "COM21 -> " + files.path().string() + "/two\\x0Alines" + stale,
        "served by \\x1B[31msim\\x1B[0m (pid " + std::to_string(getpid()) + ")\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
}

}  // namespace
}  // namespace kv

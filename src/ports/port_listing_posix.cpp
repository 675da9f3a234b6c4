#include "ports/port_listing.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>

#include "ports/port_names.h"
#include "ports/process_scan.h"
#include "text/messages.h"
#include "text/printable_text.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kComPrefix = "COM";
constexpr std::string_view kUartPrefix = "/dev/ttyS";

std::string comName(int comNumber) {
  return std::string(kComPrefix) + std::to_string(comNumber);
}

// N of a name "<prefix>N", or nothing.
std::optional<int> numberAfter(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  int number = 0;
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(name.data() + prefix.size(), last, number);
  if (error != std::errc() || end != last || number < 0) return std::nullopt;
  return number;
}

// Whether --com and the window's list reach COM n: there is no COM0.
bool reachable(int comNumber) {
  return comNumber >= 1 && comNumber <= highestComNumber();
}

// N of a "COMN" entry name, or nothing: an entry no COM number reaches is
// none, and its device is listed among those that need one.
std::optional<int> comNumberOf(std::string_view name) {
  const auto number = numberAfter(name, kComPrefix);
  return number && reachable(*number) ? number : std::nullopt;
}

bool sameNode(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  std::error_code error;
  return fs::equivalent(a, b, error);
}

const SerialDevice* deviceAt(const fs::path& node, const std::vector<SerialDevice>& devices) {
  for (const SerialDevice& device : devices)
    if (sameNode(device.node, node)) return &device;
  return nullptr;
}

std::string_view kindText(SerialDeviceKind kind) {
  switch (kind) {
    case SerialDeviceKind::Uart:
      return text::kKindUart;
    case SerialDeviceKind::UsbSerial:
      return text::kKindUsbSerial;
    case SerialDeviceKind::UsbModem:
      return text::kKindUsbModem;
    case SerialDeviceKind::Bluetooth:
      return text::kKindBluetooth;
  }
  return text::kKindSerialDevice;
}

std::string describeDevice(const SerialDevice& device) {
  std::string what(kindText(device.kind));
  if (!device.usbVendorId.empty()) what += " " + device.usbVendorId + ":" + device.usbProductId;
  for (const std::string* name : {&device.manufacturer, &device.product})
    if (!name->empty()) what += " " + *name;
  if (!device.usbSerial.empty()) what += ", serial " + device.usbSerial;
  if (!device.bluetoothAddress.empty()) what += ", address " + device.bluetoothAddress;
  if (!device.stableName.empty()) what += ", " + device.stableName;
  return what;
}

// Sets state and what for the node a port leads to.
void classify(ListedPort& port, const std::vector<SerialDevice>& devices) {
  std::error_code error;
  if (const SerialDevice* device = deviceAt(port.node, devices)) {
    port.state = PortState::Usable;
    port.what = describeDevice(*device);
    port.device = *device;
    return;
  }
  const fs::file_status status = fs::status(port.node, error);
  const bool exists = fs::exists(status);
  if (const auto pty = pseudoTerminalIndex(port.node)) {
    if (!exists) {
      port.state = PortState::Stale;
      port.what = text::kStalePtyUnserved;
      return;
    }
    port.state = PortState::Usable;
    port.what = text::kKindPseudoTerminal;
    if (const auto server = pseudoTerminalServer(*pty))
      port.what += " " + text::servedBy(describeProcess(*server));
    return;
  }
  if (!exists) {
    port.state = port.entry.empty() ? PortState::Missing : PortState::Stale;
    port.what = port.entry.empty() ? text::kNoSuchNode : text::kStaleGone;
  } else if (fs::is_regular_file(status)) {
    port.state = PortState::NotSerial;
    port.what = text::kNotSerialFile;
  } else if (fs::is_directory(status)) {
    port.state = PortState::NotSerial;
    port.what = text::kNotSerialFolder;
  } else if (port.node.string().starts_with(kUartPrefix)) {
    // Every usual UART name exists; only those the device database knows
    // have hardware behind them.
    port.state = PortState::Missing;
    port.what = text::kNoSuchNode;
  } else if (isTerminalNode(port.node)) {
    port.state = PortState::Usable;
    port.what = text::kKindSerialDevice;
  } else {
    port.state = PortState::NotSerial;
    port.what = text::kNotSerialDevice;
  }
}

// The folder as a user types it: under the home folder, with "~".
std::string typedFolder(const fs::path& folder) {
  const char* home = std::getenv("HOME");
  if (home && *home) {
    const fs::path relative = folder.lexically_relative(home);
    if (!relative.empty() && *relative.begin() != "..") return (fs::path("~") / relative).string();
  }
  return folder.string();
}

std::string mapCommand(const SerialDevice& device, const fs::path& folder, int comNumber) {
  const std::string target = device.stableName.empty() ? device.node.string() : device.stableName;
  const std::string shownFolder = typedFolder(folder);
  std::error_code error;
  const std::string makeFolder =
      fs::is_directory(folder, error) ? "" : "mkdir -p " + shownFolder + " && ";
  return makeFolder + "ln -sf " + target + " " + shownFolder + "/" + comName(comNumber);
}

}  // namespace

ListedPort inspectComPort(int comNumber, const fs::path& folder,
                          const std::vector<SerialDevice>& devices) {
  ListedPort port;
  port.comNumber = comNumber;
  const fs::path entry = folder.empty() ? fs::path() : folder / comName(comNumber);
  std::error_code error;
  if (!entry.empty() && (fs::is_symlink(entry, error) || fs::exists(entry, error))) {
    port.entry = entry;
    port.node = finalLinkTarget(entry);
  } else {
    port.node = usualPortPath(comNumber);
  }
  classify(port, devices);
  return port;
}

PortListing listPorts(const fs::path& folder, const std::vector<SerialDevice>& devices) {
  PortListing listing{folder, FolderState::Present, {}};
  std::set<int> taken;
  std::error_code error;
  if (!folder.empty()) {
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status))
      listing.folderState = FolderState::Missing;
    else if (!fs::is_directory(status))
      listing.folderState = FolderState::NotFolder;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const auto number = comNumberOf(entry.path().filename().string());
      if (number && taken.insert(*number).second)
        listing.ports.push_back(inspectComPort(*number, folder, devices));
    }
  }
  // UARTs keep their usual COM number where no entry takes it.
  for (const SerialDevice& device : devices) {
    if (device.kind != SerialDeviceKind::Uart) continue;
    const auto index = numberAfter(device.node.string(), kUartPrefix);
    if (!index) continue;
    const int number = *index + 1;
    if (reachable(number) && taken.insert(number).second)
      listing.ports.push_back(inspectComPort(number, folder, devices));
  }
  std::sort(listing.ports.begin(), listing.ports.end(),
            [](const ListedPort& a, const ListedPort& b) { return a.comNumber < b.comNumber; });

  // A free COM number is one with neither an entry nor a UART behind it.
  int nextFree = 1;
  const auto freeNumber = [&] {
    while (taken.contains(nextFree)) ++nextFree;
    taken.insert(nextFree);
    return nextFree;
  };
  std::vector<ListedPort> unmapped;
  for (const SerialDevice& device : devices) {
    const bool reached =
        std::any_of(listing.ports.begin(), listing.ports.end(), [&](const ListedPort& port) {
          return port.state == PortState::Usable && sameNode(port.node, device.node);
        });
    if (reached) continue;
    ListedPort port;
    port.node = device.node;
    port.state = PortState::Usable;
    port.what = describeDevice(device);
    port.device = device;
    port.suggestedComNumber = freeNumber();
    port.mapCommand = mapCommand(device, folder, port.suggestedComNumber);
    unmapped.push_back(std::move(port));
  }
  listing.ports.insert(listing.ports.end(), unmapped.begin(), unmapped.end());
  return listing;
}

PortListing listPorts() {
  return listPorts(portsFolder(), findSerialDevices());
}

// Paths, USB strings and process names are the system's: the line is made
// printable whole.
std::string formatPort(const ListedPort& port, const fs::path& folder) {
  if (port.comNumber == 0) return printableText(port.node.string() + "  " + port.what);
  std::string line = comName(port.comNumber) + " -> " + port.node.string() + "  " + port.what;
  if (port.entry.empty()) {
    line += " (" +
            text::noEntry(comName(port.comNumber), folder.empty() ? "" : typedFolder(folder)) + ")";
  }
  return printableText(line);
}

// A missing folder is the usual reason why no COM number leads anywhere.
std::string formatListing(const PortListing& listing) {
  std::string out;
  if (listing.folderState != FolderState::Present)
    out += (listing.folderState == FolderState::Missing
                ? text::portsFolderMissing
                : text::portsFolderNotFolder)(printableText(typedFolder(listing.folder))) +
           "\n";
  if (listing.ports.empty()) return out + std::string(text::kNoPorts) + "\n";
  bool headingShown = false;
  for (const ListedPort& port : listing.ports) {
    if (port.comNumber == 0 && !headingShown) {
      out += std::string(text::kUnmappedHeading) + "\n";
      headingShown = true;
    }
    out += formatPort(port, listing.folder) + "\n";
    if (!port.mapCommand.empty())
      out +=
          text::mapAdvice(comName(port.suggestedComNumber), printableText(port.mapCommand)) + "\n";
  }
  return out;
}

}  // namespace kv

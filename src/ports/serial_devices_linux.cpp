// The serial devices from udev's device database (Linux).
#include <libudev.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "ports/serial_devices.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

struct UdevDeleter {
  void operator()(udev* context) const { udev_unref(context); }
  void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
  void operator()(udev_device* device) const { udev_device_unref(device); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

constexpr std::string_view kTtySubsystem = "tty";
// A serial8250 port whose type is 0 has no UART behind it.
constexpr std::string_view kNoUartType = "0";
const fs::path kStableNameFolders[] = {"/dev/serial/by-id", "/dev/serial/by-path"};
// Terminals of the tty subsystem that are no serial port: /dev/tty,
// /dev/console and /dev/ptmx share one major number, the virtual consoles
// /dev/tty0 to /dev/tty63 take the low minors of another.
constexpr unsigned kTtyAuxMajor = 5;
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kVirtualConsoleMinors = 64;

struct KindByName {
  std::string_view prefix;
  SerialDeviceKind kind;
};
constexpr KindByName kKinds[] = {
    {"ttyS", SerialDeviceKind::Uart},
    {"ttyUSB", SerialDeviceKind::UsbSerial},
    {"ttyACM", SerialDeviceKind::UsbModem},
    {"rfcomm", SerialDeviceKind::Bluetooth},
};

std::string text(const char* value) {
  return value ? value : "";
}

std::string attribute(udev_device* device, const char* name) {
  return text(udev_device_get_sysattr_value(device, name));
}

// udev's own links when its daemon keeps a database; otherwise the links
// that stand in the stable-name folders.
std::string stableNameOf(udev_device* device, const fs::path& node) {
  std::string byPath;
  for (udev_list_entry* link = udev_device_get_devlinks_list_entry(device); link;
       link = udev_list_entry_get_next(link)) {
    const std::string name = text(udev_list_entry_get_name(link));
    if (name.starts_with(kStableNameFolders[0].string())) return name;
    if (byPath.empty() && name.starts_with(kStableNameFolders[1].string())) byPath = name;
  }
  if (!byPath.empty()) return byPath;
  for (const fs::path& folder : kStableNameFolders) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      std::error_code linkError;
      if (fs::equivalent(entry.path(), node, linkError)) return entry.path().string();
    }
  }
  return {};
}

}  // namespace

std::vector<SerialDevice> findSerialDevices() {
  std::vector<SerialDevice> devices;
  const UdevPtr<udev> context(udev_new());
  if (!context) return devices;
  const UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
  if (!enumeration) return devices;
  udev_enumerate_add_match_subsystem(enumeration.get(), kTtySubsystem.data());
  udev_enumerate_scan_devices(enumeration.get());
  for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumeration.get()); entry;
       entry = udev_list_entry_get_next(entry)) {
    const UdevPtr<udev_device> device(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (!device) continue;
    const std::string name = text(udev_device_get_sysname(device.get()));
    const auto kind =
        std::find_if(std::begin(kKinds), std::end(kKinds),
                     [&name](const KindByName& k) { return name.starts_with(k.prefix); });
    if (kind == std::end(kKinds)) continue;
    if (kind->kind == SerialDeviceKind::Uart && attribute(device.get(), "type") == kNoUartType)
      continue;

    SerialDevice found;
    found.kind = kind->kind;
    const std::string node = text(udev_device_get_devnode(device.get()));
    found.node = node.empty() ? fs::path("/dev") / name : fs::path(node);
    found.stableName = stableNameOf(device.get(), found.node);
    found.bluetoothAddress = attribute(device.get(), "address");
    // Not owned: freed with the device.
    if (udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device")) {
      found.usbVendorId = attribute(usb, "idVendor");
      found.usbProductId = attribute(usb, "idProduct");
      found.usbSerial = attribute(usb, "serial");
      found.manufacturer = attribute(usb, "manufacturer");
      found.product = attribute(usb, "product");
    }
    devices.push_back(std::move(found));
  }
  std::sort(devices.begin(), devices.end(),
            [](const SerialDevice& a, const SerialDevice& b) { return a.node < b.node; });
  return devices;
}

bool isTerminalNode(const fs::path& node) {
  struct stat status {};
  if (stat(node.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  const unsigned nodeMajor = major(status.st_rdev);
  if (nodeMajor == kTtyAuxMajor ||
      (nodeMajor == kVirtualConsoleMajor && minor(status.st_rdev) < kVirtualConsoleMinors))
    return false;
  const UdevPtr<udev> context(udev_new());
  if (!context) return false;
  const UdevPtr<udev_device> device(
      udev_device_new_from_devnum(context.get(), 'c', status.st_rdev));
  return device && text(udev_device_get_subsystem(device.get())) == kTtySubsystem;
}

}  // namespace kv

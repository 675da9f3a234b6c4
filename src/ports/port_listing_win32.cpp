#include "ports/port_listing.h"

// The ports class's GUID is defined here: initguid.h before devguid.h.
// clang-format off
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <map>
#include <string>

#include "ports/bluetooth_port_id.h"
#include "ports/port_names.h"
#include "text/messages.h"
#include "text/printable_text.h"
#include "text/wide_text_win32.h"

namespace kv {
namespace {

constexpr std::wstring_view kComPrefix = L"COM";
constexpr DWORD kTextChars = 1024;
constexpr const wchar_t* kPortNameValue = L"PortName";

std::string comName(int comNumber) {
  return utf8Text(kComPrefix) + std::to_string(comNumber);
}

// N of "COMN", or 0 (an LPT port, or no name).
int comNumberOf(std::wstring_view name) {
  if (!name.starts_with(kComPrefix) || name.size() == kComPrefix.size()) return 0;
  int number = 0;
  for (const wchar_t c : name.substr(kComPrefix.size())) {
    if (c < L'0' || c > L'9' || number > highestComNumber()) return 0;
    number = number * 10 + (c - L'0');
  }
  return number <= highestComNumber() ? number : 0;
}

// A text property of the device; of a list of texts, the first.
std::wstring deviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t text[kTextChars] = {};
  // One character short of the buffer, so that the text always ends.
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr,
                                         reinterpret_cast<BYTE*>(text),
                                         sizeof text - sizeof(wchar_t), nullptr))
    return {};
  return text;
}

std::wstring instanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  wchar_t text[kTextChars] = {};
  if (!SetupDiGetDeviceInstanceIdW(set, &device, text, kTextChars - 1, nullptr)) return {};
  return text;
}

// The port's name lives in its device key, not among its properties.
std::wstring portName(HDEVINFO set, SP_DEVINFO_DATA& device) {
  const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t text[kTextChars] = {};
  DWORD type = 0;
  DWORD size = sizeof text - sizeof(wchar_t);
  const LSTATUS status =
      RegQueryValueExW(key, kPortNameValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ ? text : L"";
}

// The ports Device Manager lists under "Ports (COM & LPT)", by COM number.
std::map<int, SerialDevice> portsOfDeviceManager() {
  std::map<int, SerialDevice> found;
  const HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return found;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    const int number = comNumberOf(portName(set, device));
    if (number == 0) continue;
    SerialDevice port;
    port.node = comPortPath(number);
    port.friendlyName = utf8Text(deviceProperty(set, device, SPDRP_FRIENDLYNAME));
    const BluetoothPortId bluetooth = parseBluetoothPortId(
        utf8Text(deviceProperty(set, device, SPDRP_HARDWAREID)), utf8Text(instanceId(set, device)));
    if (bluetooth.bluetooth) port.kind = SerialDeviceKind::Bluetooth;
    port.direction = bluetooth.direction;
    port.bluetoothAddress = bluetooth.address;
    found.emplace(number, port);
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

std::string describeDevice(const SerialDevice& device) {
  std::string what =
      device.friendlyName.empty() ? std::string(text::kKindComPort) : device.friendlyName;
  if (device.kind != SerialDeviceKind::Bluetooth) return what;
  what += ", " + std::string(text::kBluetooth);
  switch (device.direction) {
    case BluetoothDirection::Outgoing:
      return what + ", " + text::outgoingTo(device.bluetoothAddress);
    case BluetoothDirection::Incoming:
      return what + ", " + std::string(text::kIncoming);
    case BluetoothDirection::Unknown:
      break;
  }
  return what;
}

}  // namespace

// Device Manager's ports come with their names; ports that only the system's
// device names know of (Wine's, and drivers outside the ports class) are
// listed with those.
PortListing listPorts() {
  PortListing listing;
  const std::map<int, SerialDevice> known = portsOfDeviceManager();
  for (int n = 1; n <= highestComNumber(); ++n) {
    ListedPort port;
    port.comNumber = n;
    port.node = comPortPath(n);
    port.state = PortState::Usable;
    if (const auto found = known.find(n); found != known.end()) {
      port.device = found->second;
      port.what = describeDevice(found->second);
    } else {
      const std::wstring name = std::wstring(kComPrefix) + std::to_wstring(n);
      wchar_t target[kTextChars];
      if (QueryDosDeviceW(name.c_str(), target, kTextChars) == 0) continue;
      port.what = std::string(text::kKindComPort) + ", " + text::systemName(utf8Text(target));
    }
    listing.ports.push_back(port);
  }
  return listing;
}

std::string formatPort(const ListedPort& port, const std::filesystem::path&) {
  return comName(port.comNumber) + "  " + printableText(port.what);
}

std::string formatListing(const PortListing& listing) {
  if (listing.ports.empty()) return std::string(text::kNoPorts) + "\n";
  std::string text;
  for (const ListedPort& port : listing.ports) text += formatPort(port, listing.folder) + "\n";
  return text;
}

}  // namespace kv

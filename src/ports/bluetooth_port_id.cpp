#include "ports/bluetooth_port_id.h"

#include <algorithm>
#include <optional>

namespace kv {
namespace {

// Windows' Bluetooth bus enumerator names every device it makes so.
constexpr std::string_view kBluetoothEnumerator = "BTHENUM";
constexpr std::size_t kAddressDigits = 12;
constexpr char kIdSeparator = '\\';
constexpr char kFieldSeparator = '&';
constexpr char kAddressEnd = '_';

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Device IDs ignore case.
bool isBluetoothId(std::string_view id) {
  const std::size_t end = id.find(kIdSeparator);
  if (end != kBluetoothEnumerator.size()) return false;
  return std::equal(kBluetoothEnumerator.begin(), kBluetoothEnumerator.end(), id.begin(),
                    [](char want, char got) { return want == upper(got); });
}

// The twelve digits of "ENUMERATOR\DEVICE\...&ADDRESS_...", as they stand.
std::optional<std::string_view> addressDigits(std::string_view id) {
  if (!isBluetoothId(id)) return std::nullopt;
  const std::size_t device = id.find(kIdSeparator);
  const std::size_t instance = id.find(kIdSeparator, device + 1);
  if (instance == std::string_view::npos) return std::nullopt;
  std::string_view field = id.substr(instance + 1);
  if (field.find(kIdSeparator) != std::string_view::npos) return std::nullopt;
  if (const std::size_t last = field.rfind(kFieldSeparator); last != std::string_view::npos)
    field.remove_prefix(last + 1);
  if (field.size() <= kAddressDigits || field[kAddressDigits] != kAddressEnd) return std::nullopt;
  const std::string_view digits = field.substr(0, kAddressDigits);
  if (!std::all_of(digits.begin(), digits.end(), isHexDigit)) return std::nullopt;
  return digits;
}

// "001122334455" as "00:11:22:33:44:55", the way Bluetooth tools write it.
std::string addressText(std::string_view digits) {
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && i % 2 == 0) text += ':';
    text += upper(digits[i]);
  }
  return text;
}

}  // namespace

BluetoothPortId parseBluetoothPortId(std::string_view hardwareId, std::string_view instanceId) {
  BluetoothPortId port;
  port.bluetooth = isBluetoothId(hardwareId) || isBluetoothId(instanceId);
  for (const std::string_view id : {hardwareId, instanceId}) {
    const auto digits = addressDigits(id);
    if (!digits) continue;
    if (digits->find_first_not_of('0') == std::string_view::npos) {
      port.direction = BluetoothDirection::Incoming;
      continue;  // the other ID may still name a device
    }
    port.direction = BluetoothDirection::Outgoing;
    port.address = addressText(*digits);
    break;
  }
  return port;
}

}  // namespace kv

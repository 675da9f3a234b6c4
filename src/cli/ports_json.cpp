#include "cli/ports_json.h"

#include <nlohmann/json.hpp>

#include "text/printable_text.h"
#include "text/utf8_path.h"

namespace kv::cli {
namespace {

using nlohmann::json;

// Every text from the system is made printable: JSON must be UTF-8, and a
// reader shows what it gets.
json shown(const std::string& value) {
  return printableText(value);
}

// Fields with nothing to say are left out rather than given empty.
void putIfAny(json& object, const char* name, const std::string& value) {
  if (!value.empty()) object[name] = shown(value);
}

json portJson(const ListedPort& port) {
  json object;
  object["com"] = port.comNumber == 0 ? json(nullptr) : json(port.comNumber);
  putIfAny(object, "entry", utf8Of(port.entry));
  object["node"] = shown(utf8Of(port.node));
  object["state"] = portStateName(port.state);
  object["what"] = shown(port.what);
  if (port.device) {
    const SerialDevice& device = *port.device;
    putIfAny(object, "stableName", device.stableName);
    if (!device.usbVendorId.empty()) {
      json usb{{"vendorId", shown(device.usbVendorId)}, {"productId", shown(device.usbProductId)}};
      putIfAny(usb, "serial", device.usbSerial);
      putIfAny(usb, "manufacturer", device.manufacturer);
      putIfAny(usb, "product", device.product);
      object["usb"] = usb;
    }
    putIfAny(object, "bluetoothAddress", device.bluetoothAddress);
    putIfAny(object, "friendlyName", device.friendlyName);
    if (device.direction != BluetoothDirection::Unknown)
      object["outgoing"] = device.direction == BluetoothDirection::Outgoing;
  }
  if (port.suggestedComNumber != 0) {
    object["suggestedCom"] = port.suggestedComNumber;
    object["mapCommand"] = shown(port.mapCommand);
  }
  return object;
}

}  // namespace

std::string portsJson(const PortListing& listing) {
  json ports = json::array();
  for (const ListedPort& port : listing.ports) ports.push_back(portJson(port));
  json document{{"ports", ports}};
  // Windows names no ports folder: its ports are the system's own.
  if (!listing.folder.empty()) {
    document["portsFolder"] = shown(utf8Of(listing.folder));
    document["portsFolderState"] = folderStateName(listing.folderState);
  }
  return document.dump(2) + "\n";
}

}  // namespace kv::cli

#include "cli/ports_json.h"

#include <nlohmann/json.hpp>

namespace kv::cli {
namespace {

using nlohmann::json;

// Fields with nothing to say are left out rather than given empty.
void putIfAny(json& object, const char* name, const std::string& value) {
  if (!value.empty()) object[name] = value;
}

json portJson(const ListedPort& port) {
  json object;
  object["com"] = port.comNumber == 0 ? json(nullptr) : json(port.comNumber);
  putIfAny(object, "entry", port.entry.string());
  object["node"] = port.node.string();
  object["state"] = portStateName(port.state);
  object["what"] = port.what;
  if (port.device) {
    const SerialDevice& device = *port.device;
    putIfAny(object, "stableName", device.stableName);
    if (!device.usbVendorId.empty()) {
      json usb{{"vendorId", device.usbVendorId}, {"productId", device.usbProductId}};
      putIfAny(usb, "serial", device.usbSerial);
      putIfAny(usb, "manufacturer", device.manufacturer);
      putIfAny(usb, "product", device.product);
      object["usb"] = usb;
    }
    putIfAny(object, "bluetoothAddress", device.bluetoothAddress);
  }
  if (port.suggestedComNumber != 0) {
    object["suggestedCom"] = port.suggestedComNumber;
    object["mapCommand"] = port.mapCommand;
  }
  return object;
}

}  // namespace

std::string portsJson(const PortListing& listing) {
  json ports = json::array();
  for (const ListedPort& port : listing.ports) ports.push_back(portJson(port));
  const json document{{"portsFolder", listing.folder.string()}, {"ports", ports}};
  return document.dump(2) + "\n";
}

}  // namespace kv::cli

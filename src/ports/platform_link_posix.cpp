#include "ports/platform_link.h"

#include "serial/serial_link_posix.h"
#include "ports/port_names.h"

namespace kv {

std::unique_ptr<SerialLink> makeComPortLink(const StopRequest* stop) {
  return std::make_unique<PosixSerialLink>(comPortPath, LinkTimeouts{}, stop);
}

std::unique_ptr<SerialLink> makeDeviceLink(std::filesystem::path device, std::string name,
                                           const StopRequest* stop) {
  return PosixSerialLink::forDevice(std::move(device), std::move(name), LinkTimeouts{}, stop);
}

}  // namespace kv

#include "ports/platform_link.h"

#include "serial/serial_link_win32.h"
#include "ports/port_names.h"

namespace kv {

// CreateFile of a Bluetooth port waits for its radio link inside the system,
// where no stop request reaches it; the system bounds that wait itself.
std::unique_ptr<SerialLink> makeComPortLink(const StopRequest*) {
  return std::make_unique<Win32SerialLink>(comPortPath);
}

std::unique_ptr<SerialLink> makeDeviceLink(std::filesystem::path device, std::string name,
                                           const StopRequest*) {
  return std::make_unique<Win32SerialLink>([device = std::move(device)](int) { return device; },
                                           LinkTimeouts{}, std::move(name));
}

}  // namespace kv

#include "ports/platform_link.h"

#include "serial/serial_link_win32.h"

namespace kv {

// CreateFile of a Bluetooth port waits for its radio link inside the system,
// where no stop request reaches it; the system bounds that wait itself.
std::unique_ptr<SerialLink> makePortLink(const StopRequest*) {
  return std::make_unique<Win32SerialLink>();
}

}  // namespace kv

#include "ports/platform_link.h"

#include "serial/serial_link_posix.h"

namespace kv {

std::unique_ptr<SerialLink> makePortLink(const StopRequest* stop) {
  return std::make_unique<PosixSerialLink>(LinkTimeouts{}, stop);
}

}  // namespace kv

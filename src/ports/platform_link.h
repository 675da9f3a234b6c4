// The serial link of the platform this build is for, made the one way every
// front end makes it, so that none of them names a backend.
// Implemented in platform_link_posix.cpp and platform_link_win32.cpp.
#pragma once

#include <memory>

#include "process/stop_request.h"
#include "serial/serial_link.h"

namespace kv {

// The port link of this platform. `stop`, when given, cuts short an open
// that waits for a Bluetooth port to connect.
std::unique_ptr<SerialLink> makePortLink(const StopRequest* stop);

}  // namespace kv

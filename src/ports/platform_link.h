// The serial link of the platform this build is for, made the one way every
// front end makes it, so that none of them names a backend.
// Implemented in platform_link_posix.cpp and platform_link_win32.cpp.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "serial/serial_link.h"
#include "process/stop_request.h"

namespace kv {

// Opens COM n by this platform's naming (see port_names.h). `stop`, when
// given, cuts short an open that waits for a Bluetooth port to connect.
std::unique_ptr<SerialLink> makeComPortLink(const StopRequest* stop);

// Opens `device` whichever COM number is asked for; its messages call it `name`.
std::unique_ptr<SerialLink> makeDeviceLink(std::filesystem::path device, std::string name,
                                           const StopRequest* stop);

}  // namespace kv

// The port listing as JSON, for scripts: the same ports as the text listing.
#pragma once

#include <string>

#include "ports/port_listing.h"

namespace kv::cli {

std::string portsJson(const PortListing& listing);

}  // namespace kv::cli

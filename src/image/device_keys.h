// The connected device's identity as kept from its last valid information
// record; the database scrambling and the flash dump derive their keys from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

struct DeviceKeys {
  static constexpr std::size_t kMaxIdentityLength = 32;

  std::uint32_t serial = 0;
  std::string identity;  // at most kMaxIdentityLength characters, no NUL
};

}  // namespace kv

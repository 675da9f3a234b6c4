// The one in-memory image that an upload sends to the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv {

struct UpdateImage {
  static constexpr std::size_t kCapacity = 4 * 1024 * 1024;

  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kCapacity);
  std::int32_t size = 0;      // number of valid bytes; the length sent to the device
  std::uint8_t checksum = 0;  // XOR of the image bytes, sent with the begin-upload command

  std::span<const std::uint8_t> contents() const {
    return {bytes.data(), static_cast<std::size_t>(size)};
  }
};

}  // namespace kv

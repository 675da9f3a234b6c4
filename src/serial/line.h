// What goes over a serial line: bytes, and the line's fixed settings. The
// device speaks at one rate only, so the rate is a constant, not an option.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

namespace kv {

using Byte = std::uint8_t;
using ByteSpan = std::span<const Byte>;

inline constexpr int kLineBaudRate = 115200;
// 8N1: a start bit, eight data bits and a stop bit per byte.
inline constexpr int kBitsPerByteOnLine = 10;
// How long one byte takes on the line: no port brings bytes faster.
inline constexpr std::chrono::nanoseconds kByteLineTime =
    std::chrono::nanoseconds(std::chrono::seconds(kBitsPerByteOnLine)) / kLineBaudRate;

}  // namespace kv

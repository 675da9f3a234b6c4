// Scrambling of the database image before upload, and its inverse for the
// blocks that a flash dump reads back. Pure work over bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/device_keys.h"
#include "image/update_image.h"

namespace kv {

inline constexpr std::size_t kScrambleBlockSize = 16;
using ScrambleBlock = std::span<std::uint8_t, kScrambleBlockSize>;

// XORed into bytes 10 to 15 of the header block; also the serial mode's code.
inline constexpr std::uint8_t kHeaderMask = 0xD6;
inline constexpr std::uint8_t kIdentityModeCode = 0xBC;
// Byte of the header block that names the mode (after masking).
inline constexpr std::size_t kModeByteOffset = 14;

enum class ScrambleMode { SerialKeyed, IdentityKeyed, KeyString };

// The mode that a stored header's byte 14 (the masked value) names.
ScrambleMode scrambleModeFor(std::uint8_t modeCode);

// Key bytes derived from the device keys: the serial's two lowest bytes and
// the XOR of the identity's characters.
struct ScrambleKeys {
  std::uint8_t s0 = 0;
  std::uint8_t s1 = 0;
  std::uint8_t identity = 0;
};
ScrambleKeys scrambleKeysFrom(const DeviceKeys& keys);

// Masks the header, scrambles whole blocks 1 to n-1 with the mode the image's
// byte 14 names, and sets image.checksum over the first image.size bytes.
void scrambleDatabaseImage(UpdateImage& image, const DeviceKeys& keys);

// Restores one stored block (1 and later) in place.
void unscrambleBlock(ScrambleBlock block, ScrambleMode mode, const ScrambleKeys& keys);
// Restores the stored header block (block 0) in place.
void unmaskHeaderBlock(ScrambleBlock block);

}  // namespace kv

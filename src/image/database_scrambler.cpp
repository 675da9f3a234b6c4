#include "image/database_scrambler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

namespace kv {
namespace {

// Bytes of the header block that carry the mask; the header's other bytes are sent as they are.
constexpr std::size_t kHeaderMaskFirst = 10;

// The key-string mode's fixed key, and the positions of a block (besides 0) that take a key in
// each mode. The key string is indexed by position, so it is at least as long as a block.
constexpr std::string_view kKeyString = "Tarqo!Tarqo!Tarqo";
static_assert(kKeyString.size() >= kScrambleBlockSize);
constexpr std::array<std::size_t, 2> kSerialLowPositions{1, 2};
constexpr std::array<std::size_t, 2> kSerialHighPositions{5, 6};
constexpr std::array<std::size_t, 4> kIdentityPositions{1, 2, 5, 6};
constexpr std::array<std::size_t, 6> kKeyStringPositions{1, 4, 5, 7, 9, 12};

constexpr unsigned kSerialHighShift = 8;

// What each position of a block is XORed with besides its plain predecessor: zero where the mode
// puts no key. Built once per image (or per block restored), it lets every mode share one
// branch-free loop.
using BlockKey = std::array<std::uint8_t, kScrambleBlockSize>;

BlockKey blockKeyFor(ScrambleMode mode, const ScrambleKeys& keys) {
  BlockKey key{};
  switch (mode) {
    case ScrambleMode::SerialKeyed:
      key[0] = keys.s0;
      for (const std::size_t j : kSerialLowPositions) key[j] = keys.s0;
      for (const std::size_t j : kSerialHighPositions) key[j] = keys.s1;
      break;
    case ScrambleMode::IdentityKeyed:
      key[0] = keys.identity;
      for (const std::size_t j : kIdentityPositions) key[j] = keys.identity;
      break;
    case ScrambleMode::KeyString:
      key[0] = static_cast<std::uint8_t>(kKeyString[0]);
      for (const std::size_t j : kKeyStringPositions) {
        key[j] = static_cast<std::uint8_t>(kKeyString[j]);
      }
      break;
  }
  return key;
}

void maskHeader(std::uint8_t* header) {
  for (std::size_t j = kHeaderMaskFirst; j < kScrambleBlockSize; ++j) header[j] ^= kHeaderMask;
}

// A block is handled as two 64-bit words, byte j of the block being bits 8j to 8j+7 of the pair.
// On a little-endian machine that is the memory order, and a word is moved whole; elsewhere it is
// assembled byte by byte.
struct BlockWords {
  std::uint64_t low;   // bytes 0 to 7
  std::uint64_t high;  // bytes 8 to 15
};
constexpr std::size_t kWordSize = sizeof(std::uint64_t);
constexpr unsigned kByteBits = 8;
constexpr unsigned kTopByteShift = (kWordSize - 1) * kByteBits;
constexpr std::uint64_t kEveryByte = 0x0101010101010101;

std::uint64_t loadWord(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, kWordSize);
  } else {
    for (std::size_t i = 0; i < kWordSize; ++i) {
      word |= static_cast<std::uint64_t>(bytes[i]) << (i * kByteBits);
    }
  }
  return word;
}

void storeWord(std::uint8_t* bytes, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &word, kWordSize);
  } else {
    for (std::size_t i = 0; i < kWordSize; ++i) {
      bytes[i] = static_cast<std::uint8_t>(word >> (i * kByteBits));
    }
  }
}

BlockWords loadBlock(const std::uint8_t* block) {
  return {loadWord(block), loadWord(block + kWordSize)};
}

void storeBlock(std::uint8_t* block, BlockWords words) {
  storeWord(block, words.low);
  storeWord(block + kWordSize, words.high);
}

// Every byte is XORed with the plain byte before it in the same block: the block XOR itself
// moved up by one byte, the first byte taking nothing from the block before.
void scrambleBlocks(std::uint8_t* first, std::size_t blockCount, const BlockKey& key) {
  const BlockWords keyWords = loadBlock(key.data());
  for (std::size_t b = 0; b < blockCount; ++b) {
    std::uint8_t* block = first + b * kScrambleBlockSize;
    const BlockWords plain = loadBlock(block);
    storeBlock(block, {plain.low ^ (plain.low << kByteBits) ^ keyWords.low,
                       plain.high ^ (plain.high << kByteBits) ^ (plain.low >> kTopByteShift) ^
                           keyWords.high});
  }
}

// The inverse makes every byte the XOR of all scrambled and key bytes up to it: a running XOR,
// done in each word by doubling steps, the high word then taking the low word's last byte.
BlockWords unscrambleWords(BlockWords scrambled, const BlockWords& keyWords) {
  std::uint64_t low = scrambled.low ^ keyWords.low;
  std::uint64_t high = scrambled.high ^ keyWords.high;
  for (unsigned shift = kByteBits; shift < kWordSize * kByteBits; shift *= 2) {
    low ^= low << shift;
    high ^= high << shift;
  }
  high ^= (low >> kTopByteShift) * kEveryByte;
  return {low, high};
}

std::uint8_t xorOf(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t wide = 0;
  std::size_t i = 0;
  for (; i + kWordSize <= count; i += kWordSize) wide ^= loadWord(bytes + i);
  // Fold the eight byte lanes into one by halving steps.
  for (unsigned shift = kWordSize * kByteBits / 2; shift >= kByteBits; shift /= 2) {
    wide ^= wide >> shift;
  }
  auto sum = static_cast<std::uint8_t>(wide);
  for (; i < count; ++i) sum ^= bytes[i];
  return sum;
}

}  // namespace

ScrambleMode scrambleModeFor(std::uint8_t modeCode) {
  // The serial mode's code is the header mask itself, so a file whose byte 14 is zero selects it.
  if (modeCode == kHeaderMask) return ScrambleMode::SerialKeyed;
  if (modeCode == kIdentityModeCode) return ScrambleMode::IdentityKeyed;
  return ScrambleMode::KeyString;
}

ScrambleKeys scrambleKeysFrom(const DeviceKeys& keys) {
  ScrambleKeys result;
  result.s0 = static_cast<std::uint8_t>(keys.serial);
  result.s1 = static_cast<std::uint8_t>(keys.serial >> kSerialHighShift);
  const std::size_t length = std::min(keys.identity.size(), DeviceKeys::kMaxIdentityLength);
  for (std::size_t i = 0; i < length && keys.identity[i] != '\0'; ++i) {
    result.identity ^= static_cast<std::uint8_t>(keys.identity[i]);
  }
  return result;
}

void scrambleDatabaseImage(UpdateImage& image, const DeviceKeys& keys) {
  std::uint8_t* bytes = image.bytes.data();
  // The header is masked even when the image is shorter than one block, as the buffer holds a
  // whole header block; the size is clamped so that nothing reaches past the buffer.
  const std::size_t size =
      std::min(static_cast<std::size_t>(std::max(image.size, 0)), image.bytes.size());
  if (image.bytes.size() >= kScrambleBlockSize) {
    // The mode is read before masking: the masked byte 14 then equals the mode code.
    const auto mode =
        scrambleModeFor(static_cast<std::uint8_t>(bytes[kModeByteOffset] ^ kHeaderMask));
    maskHeader(bytes);

    const std::size_t blockCount = size / kScrambleBlockSize;
    if (blockCount > 1) {
      scrambleBlocks(bytes + kScrambleBlockSize, blockCount - 1,
                     blockKeyFor(mode, scrambleKeysFrom(keys)));
    }
  }
  image.checksum = xorOf(bytes, size);
}

void unscrambleBlock(ScrambleBlock block, ScrambleMode mode, const ScrambleKeys& keys) {
  const BlockKey key = blockKeyFor(mode, keys);
  storeBlock(block.data(), unscrambleWords(loadBlock(block.data()), loadBlock(key.data())));
}

void unmaskHeaderBlock(ScrambleBlock block) {
  maskHeader(block.data());
}

}  // namespace kv

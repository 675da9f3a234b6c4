#include "image/database_scrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kv {
namespace {

using Block = std::array<std::uint8_t, kScrambleBlockSize>;

// Header bytes chosen so that a scrambling which leaked across the block boundary, or which
// touched the unmasked part of the header, would show.
constexpr Block kHeader{0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
                        0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0x00, 0xA5};

// Byte 14 values of a file that select each mode once masked.
constexpr std::uint8_t kSelectsSerial = 0x00;
constexpr std::uint8_t kSelectsIdentity = 0x6A;  // 0x6A ^ 0xD6 == 0xBC
constexpr std::uint8_t kSelectsKeyString = 0x3C;

// First header byte that the mask changes; it reaches to the end of the header block.
constexpr std::size_t kMaskedFrom = 10;

UpdateImage imageWith(std::uint8_t modeByte, const Block& block1, std::int32_t size) {
  UpdateImage image;
  std::copy(kHeader.begin(), kHeader.end(), image.bytes.begin());
  image.bytes[kModeByteOffset] = modeByte;
  std::copy(block1.begin(), block1.end(), image.bytes.begin() + kScrambleBlockSize);
  image.size = size;
  return image;
}

Block blockAt(const UpdateImage& image, std::size_t index) {
  Block block;
  std::copy_n(image.bytes.begin() + static_cast<std::ptrdiff_t>(index * kScrambleBlockSize),
              kScrambleBlockSize, block.begin());
  return block;
}

TEST(DatabaseScrambler, WorkedExampleWithInitialKeys) {
  constexpr Block kPlain{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                         0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
  constexpr Block kScrambled{0x00, 0x01, 0x03, 0x01, 0x07, 0x01, 0x03, 0x01,
                             0x0F, 0x01, 0x03, 0x01, 0x07, 0x01, 0x03, 0x01};
  for (const std::uint8_t modeByte : {kSelectsSerial, kSelectsIdentity}) {
    SCOPED_TRACE(modeByte);
    UpdateImage image = imageWith(modeByte, kPlain, 2 * kScrambleBlockSize);
    scrambleDatabaseImage(image, DeviceKeys{});
    EXPECT_EQ(blockAt(image, 1), kScrambled);

    Block restored = kScrambled;
    unscrambleBlock(restored, scrambleModeFor(image.bytes[kModeByteOffset]), ScrambleKeys{});
    EXPECT_EQ(restored, kPlain);
  }
}

// A zero block scrambles to the mode's keys alone, so this shows which key lands where.
TEST(DatabaseScrambler, ModeByteSelectsKeysAndIsMasked) {
  const DeviceKeys keys{0x12345678, "Zx"};  // s0 0x78, s1 0x56, identity 'Z' ^ 'x' == 0x22
  struct Case {
    std::uint8_t fileByte14;
    std::uint8_t storedByte14;
    ScrambleMode mode;
    Block keysOfBlock;
  };
  constexpr Block kSerialKeys{0x78, 0x78, 0x78, 0, 0, 0x56, 0x56, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  constexpr Block kIdentityKeys{0x22, 0x22, 0x22, 0, 0, 0x22, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // 'T', 'a' at 1, 'o' at 4, '!' at 5, 'a' at 7, 'q' at 9, 'T' at 12.
  constexpr Block kStringKeys{0x54, 0x61, 0, 0, 0x6F, 0x21, 0, 0x61, 0, 0x71, 0, 0, 0x54, 0, 0, 0};
  const Case cases[] = {
      {0x00, 0xD6, ScrambleMode::SerialKeyed, kSerialKeys},
      {0x6A, 0xBC, ScrambleMode::IdentityKeyed, kIdentityKeys},
      {0x01, 0xD7, ScrambleMode::KeyString, kStringKeys},
      // The codes themselves in the file select neither device-keyed mode: byte 14 is unmasked
      // before it is compared.
      {0xD6, 0x00, ScrambleMode::KeyString, kStringKeys},
      {0xBC, 0x6A, ScrambleMode::KeyString, kStringKeys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileByte14);
    UpdateImage image = imageWith(c.fileByte14, Block{}, 2 * kScrambleBlockSize);
    scrambleDatabaseImage(image, keys);
    EXPECT_EQ(image.bytes[kModeByteOffset], c.storedByte14);
    EXPECT_EQ(scrambleModeFor(c.storedByte14), c.mode);
    EXPECT_EQ(blockAt(image, 1), c.keysOfBlock);
  }
}

TEST(DatabaseScrambler, KeysFromDeviceIdentity) {
  struct Case {
    DeviceKeys keys;
    ScrambleKeys expected;
  };
  const Case cases[] = {
      {{0xAABBCCDD, ""}, {0xDD, 0xCC, 0x00}},
      {{0, "Zx"}, {0, 0, 0x22}},
      // Characters after a NUL do not count.
      {{0, std::string("AB\0C", 4)}, {0, 0, 0x03}},
      // Nor do characters past the 32nd: 32 'A's cancel out, the 'B' is ignored.
      {{0, std::string(32, 'A') + "B"}, {0, 0, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.identity);
    const ScrambleKeys keys = scrambleKeysFrom(c.keys);
    EXPECT_EQ(keys.s0, c.expected.s0);
    EXPECT_EQ(keys.s1, c.expected.s1);
    EXPECT_EQ(keys.identity, c.expected.identity);
  }
}

std::uint8_t xorOf(const UpdateImage& image) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : image.contents()) sum ^= byte;
  return sum;
}

// Scrambling followed by what the dump does (unmask the header, restore every block from the
// mode stored in byte 14) must give back the loaded bytes, for every mode and every shape of
// image; on the way, only the masked header bytes and the whole blocks after the first change.
TEST(DatabaseScrambler, DumpRestoresWhatWasScrambled) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<unsigned> byteOf(0, 255);
  UpdateImage::Bytes plain(UpdateImage::kCapacity);
  for (std::uint8_t& byte : plain) byte = static_cast<std::uint8_t>(byteOf(random));

  const std::int32_t sizes[] = {0, 15, 16, 31, 32, 40, 2'949'119};
  for (const std::uint8_t modeByte : {kSelectsSerial, kSelectsIdentity, kSelectsKeyString}) {
    for (const std::int32_t size : sizes) {
      SCOPED_TRACE(testing::Message() << "mode byte " << int{modeByte} << ", size " << size);
      const DeviceKeys keys{static_cast<std::uint32_t>(random()),
                            std::string(1 + random() % 32, static_cast<char>('!' + random() % 90))};
      plain[kModeByteOffset] = modeByte;
      UpdateImage image;
      image.bytes = plain;
      image.size = size;
      image.checksum = 0x5A;  // stale: must be replaced, by 0 for an empty image

      scrambleDatabaseImage(image, keys);

      EXPECT_EQ(image.checksum, xorOf(image));
      const std::size_t blocks = static_cast<std::size_t>(size) / kScrambleBlockSize;
      const std::size_t untouchedFrom = std::max<std::size_t>(blocks, 1) * kScrambleBlockSize;
      EXPECT_TRUE(
          std::equal(image.bytes.begin(), image.bytes.begin() + kMaskedFrom, plain.begin()));
      for (std::size_t i = kMaskedFrom; i < kScrambleBlockSize; ++i) {
        EXPECT_EQ(image.bytes[i], plain[i] ^ kHeaderMask) << "header byte " << i;
      }
      EXPECT_TRUE(std::equal(image.bytes.begin() + static_cast<std::ptrdiff_t>(untouchedFrom),
                             image.bytes.end(), plain.begin() + untouchedFrom));

      const ScrambleMode mode = scrambleModeFor(image.bytes[kModeByteOffset]);
      const ScrambleKeys blockKeys = scrambleKeysFrom(keys);
      unmaskHeaderBlock(ScrambleBlock{image.bytes.data(), kScrambleBlockSize});
      for (std::size_t b = 1; b < blocks; ++b) {
        unscrambleBlock(
            ScrambleBlock{image.bytes.data() + b * kScrambleBlockSize, kScrambleBlockSize}, mode,
            blockKeys);
      }
      EXPECT_TRUE(image.bytes == plain);
    }
  }
}

}  // namespace
}  // namespace kv

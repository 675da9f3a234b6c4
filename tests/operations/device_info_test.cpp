/*
 * Checks how a device information record is read: when it is refused, how a version byte becomes
 * text, and where the serial and identity come from.
 */
#include "operations/device_info.h"

#include <gtest/gtest.h>

#include <array>

namespace kv {
namespace {

// Smallest record that parses: no 0xFF in bytes 0 to 3, firmware version 0x0B in byte 1, hardware
// version 0x50 in byte 2.
std::array<Byte, kDeviceInfoRecordSize> validRecord() {
  std::array<Byte, kDeviceInfoRecordSize> record{};
  record[1] = 0x0B;
  record[2] = 0x50;
  return record;
}

// Major is the byte divided by 8, minor the remainder: 0x0B is 11, so 1.3, and 0xFA is 250, so
// 31.2.
TEST(DeviceInfo, VersionTextIsMajorDotMinor) {
  const std::pair<Byte, const char*> cases[] = {{0x0B, "1.3"},  {0x48, "9.0"},  {0x4F, "9.7"},
                                                {0x50, "10.0"}, {0xFA, "31.2"}, {0x00, "0.0"}};
  for (const auto& [version, text] : cases) EXPECT_EQ(versionText(version), text) << int(version);
}

TEST(DeviceInfo, RecordIsInvalidWhenIncompleteOrMarked) {
  for (std::size_t marked = 0; marked < 4; ++marked) {
    auto record = validRecord();
    record[marked] = 0xFF;
    EXPECT_FALSE(parseDeviceInfoRecord(record)) << "0xFF at byte " << marked;
  }
  const auto record = validRecord();
  for (const std::size_t received : {0u, 1u, 3u, 71u})
    EXPECT_FALSE(parseDeviceInfoRecord(ByteSpan(record).first(received))) << received << " bytes";
  EXPECT_TRUE(parseDeviceInfoRecord(record));
}

// Serial is bytes 4 to 7, little-endian and unsigned: all 0xFF gives 4294967295, and 0x01 in byte
// 5 gives 256. Identity is bytes 8 to 39, cut at the first NUL; a NUL at byte 13 leaves bytes 8 to
// 12, "IJKLM".
TEST(DeviceInfo, ReadsVersionsUnsignedSerialAndWholeIdentityField) {
  auto record = validRecord();
  for (std::size_t i = 4; i < 8; ++i) record[i] = 0xFF;
  for (std::size_t i = 8; i < 40; ++i) record[i] = static_cast<Byte>('A' + i % 26);
  record[40] = 'Z';  // the second text field is not part of the identity
  const auto info = parseDeviceInfoRecord(record);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->firmwareVersion, 0x0B);
  EXPECT_EQ(info->hardwareVersion, 0x50);
  EXPECT_EQ(info->keys.serial, 4294967295u);
  EXPECT_EQ(info->keys.identity.size(), 32u);
  EXPECT_EQ(info->keys.identity.back(), 'A' + 39 % 26);

  record[4] = 0x00;
  record[5] = 0x01;
  record[6] = record[7] = 0x00;
  record[8 + 5] = 0;
  const auto shorter = parseDeviceInfoRecord(record);
  EXPECT_EQ(shorter->keys.serial, 256u);
  EXPECT_EQ(shorter->keys.identity, "IJKLM");
}

}  // namespace
}  // namespace kv

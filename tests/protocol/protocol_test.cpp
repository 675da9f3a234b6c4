#include "protocol/protocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

TEST(DeviceToken, EachTokenIsItsTextAndOneNul) {
  const struct {
    const DeviceToken& token;
    std::size_t size;
  } cases[] = {{token::kEntry, 18}, {token::kEntryReply, 10},   {token::kExit, 11},
               {token::kDone, 15},  {token::kChecksumGood, 15}, {token::kChecksumBad, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.token.text()));
    ASSERT_EQ(c.token.bytes().size(), c.size);
    EXPECT_EQ(c.token.bytes().back(), 0);
  }
}

TEST(DeviceToken, MatchesOnlyTheWholeTokenWithItsNul) {
  const std::vector<Byte> whole{'K', 'V', ' ', 'G', 'P', 'S', '+', 'B', 'T', 0};
  EXPECT_TRUE(token::kEntryReply.matches(whole));
  std::vector<Byte> noNul = whole;
  noNul.back() = 0xFF;
  EXPECT_FALSE(token::kEntryReply.matches(noNul));
  EXPECT_FALSE(token::kEntryReply.matches(ByteSpan(whole).first(9)));
}

TEST(CommandFrame, EncodesOpcodeArgumentLittleEndianAndChecksum) {
  const struct {
    CommandFrame frame;
    std::array<Byte, 7> bytes;
  } cases[] = {
      {{opcode::kBeginDatabaseUpload, 100, 0x5A}, {0x57, 0xAC, 0x64, 0x00, 0x00, 0x00, 0x5A}},
      {{opcode::kBeginWaveUpload, 0x0FFFFF, 0x07}, {0x55, 0xAA, 0xFF, 0xFF, 0x0F, 0x00, 0x07}},
      {{opcode::kReadDeviceInfo, 0, 0}, {0x5B, 0xB0, 0, 0, 0, 0, 0}},
      {{opcode::kDumpDatabaseFlash, 0, 0}, {0x5F, 0xB4, 0, 0, 0, 0, 0}},
      {{opcode::kTestWave, 0, 0}, {0x79, 0x57, 0, 0, 0, 0, 0}},
      {{opcode::kBeginDatabaseUpload, 0x12345678, 0xFF},
       {0x57, 0xAC, 0x78, 0x56, 0x34, 0x12, 0xFF}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.frame.encode(), c.bytes);
    EXPECT_EQ(CommandFrame::decode(c.bytes), c.frame);
  }
}

}  // namespace
}  // namespace kv

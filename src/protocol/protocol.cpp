#include "protocol/protocol.h"

#include <algorithm>

namespace kv {

bool DeviceToken::matches(ByteSpan received) const {
  const ByteSpan expected = bytes();
  return received.size() >= expected.size() &&
         std::equal(expected.begin(), expected.end(), received.begin());
}

std::array<Byte, CommandFrame::kSize> CommandFrame::encode() const {
  return {opcode.first,
          opcode.second,
          static_cast<Byte>(argument),
          static_cast<Byte>(argument >> 8),
          static_cast<Byte>(argument >> 16),
          static_cast<Byte>(argument >> 24),
          checksum};
}

CommandFrame CommandFrame::decode(ByteSpan bytes) {
  CommandFrame frame{.opcode = {bytes[0], bytes[1]}};
  frame.argument =
      static_cast<std::uint32_t>(bytes[2]) | static_cast<std::uint32_t>(bytes[3]) << 8 |
      static_cast<std::uint32_t>(bytes[4]) << 16 | static_cast<std::uint32_t>(bytes[5]) << 24;
  frame.checksum = bytes[6];
  return frame;
}

}  // namespace kv

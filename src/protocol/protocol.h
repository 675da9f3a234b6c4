// The device's update-mode protocol: its fixed text tokens, its 7-byte command
// frames and the line's fixed parameters. Every protocol constant stands here once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "serial/line.h"

namespace kv {

// A token is its ASCII text followed by one NUL byte; the NUL is sent and
// compared like any other byte, so a reply without it does not match.
class DeviceToken {
 public:
  consteval explicit DeviceToken(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  std::size_t size() const { return text_.size() + 1; }
  ByteSpan bytes() const {
    // string_view literals are NUL-terminated, so the NUL is in storage.
    return {reinterpret_cast<const Byte*>(text_.data()), size()};
  }
  bool matches(ByteSpan received) const;

 private:
  std::string_view text_;
};

namespace token {
inline constexpr DeviceToken kEntry{"Z'I Signal Finder"};
inline constexpr DeviceToken kEntryReply{"KV GPS+BT"};
inline constexpr DeviceToken kExit{"KV AP-Exit"};
inline constexpr DeviceToken kDone{"KV Update Over"};
inline constexpr DeviceToken kChecksumGood{"Checksum    OK"};
inline constexpr DeviceToken kChecksumBad{"Checksum Error"};
}  // namespace token

// Every token the device answers with after a command has this length.
inline constexpr std::size_t kReplyTokenSize = 15;

struct Opcode {
  Byte first;
  Byte second;
  friend bool operator==(const Opcode&, const Opcode&) = default;
};

namespace opcode {
inline constexpr Opcode kBeginDatabaseUpload{0x57, 0xAC};
inline constexpr Opcode kBeginWaveUpload{0x55, 0xAA};
inline constexpr Opcode kReadDeviceInfo{0x5B, 0xB0};
inline constexpr Opcode kDumpDatabaseFlash{0x5F, 0xB4};
inline constexpr Opcode kTestWave{0x79, 0x57};
}  // namespace opcode

// Opcode in bytes 0 and 1, a 32-bit argument least significant byte first in
// bytes 2 to 5, a checksum byte in byte 6.
struct CommandFrame {
  static constexpr std::size_t kSize = 7;

  Opcode opcode;
  std::uint32_t argument = 0;
  Byte checksum = 0;

  std::array<Byte, kSize> encode() const;
  static CommandFrame decode(ByteSpan bytes);  // bytes.size() >= kSize
  friend bool operator==(const CommandFrame&, const CommandFrame&) = default;
};

// Sizes of the device's fixed replies.
inline constexpr std::size_t kDeviceInfoRecordSize = 72;
inline constexpr std::size_t kDatabaseVersionRecordSize = 16;
inline constexpr std::size_t kDumpRecordSize = 16;
inline constexpr std::size_t kUploadBlockSize = 64;

}  // namespace kv

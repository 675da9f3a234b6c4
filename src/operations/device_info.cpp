#include "operations/device_info.h"

#include <algorithm>

#include "operations/operation_texts.h"

namespace kv {
namespace {

constexpr Byte kInvalidMark = 0xFF;
constexpr std::size_t kStatusBytes = 4;  // status, firmware, hardware, status
constexpr std::size_t kFirmwareOffset = 1;
constexpr std::size_t kHardwareOffset = 2;
constexpr std::size_t kSerialOffset = 4;
constexpr std::size_t kIdentityOffset = 8;

std::string concat(std::string_view prefix, std::string_view value) {
  std::string text(prefix);
  text += value;
  return text;
}

// The database version record ends where the done token begins.
ByteSpan databaseVersionBefore(ByteSpan gathered, std::size_t doneStart) {
  const std::size_t end = std::min(doneStart, gathered.size());
  const std::size_t start = end - std::min(end, kDatabaseVersionRecordSize);
  return gathered.subspan(start, end - start);
}

}  // namespace

std::string versionText(Byte version) {
  return std::to_string(version >> 3) + "." + std::to_string(version & 7);
}

std::string textUpToNul(ByteSpan bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), Byte{0});
  return std::string(bytes.begin(), end);
}

std::optional<DeviceInfo> parseDeviceInfoRecord(ByteSpan received) {
  if (received.size() < kDeviceInfoRecordSize) return std::nullopt;
  const ByteSpan status = received.first(kStatusBytes);
  if (std::find(status.begin(), status.end(), kInvalidMark) != status.end()) return std::nullopt;

  DeviceInfo info;
  info.firmwareVersion = received[kFirmwareOffset];
  info.hardwareVersion = received[kHardwareOffset];
  for (std::size_t i = 0; i < 4; ++i)
    info.keys.serial |= static_cast<std::uint32_t>(received[kSerialOffset + i]) << (8 * i);
  info.keys.identity =
      textUpToNul(received.subspan(kIdentityOffset, DeviceKeys::kMaxIdentityLength));
  return info;
}

bool queryDeviceInfo(DeviceSession& session, DeviceKeys& keys, bool& keysFromDevice) {
  if (!session.sendCommand(opcode::kReadDeviceInfo, 0, 0)) return false;
  WindowServices& window = session.window();

  // Gathered whole, as a radio link may pause inside it; a record that is
  // still incomplete then is not judged on the stale bytes behind it.
  const std::size_t received = session.gatherReply(kDeviceInfoRecordSize);
  const ByteSpan gathered(session.buffer().data(), received);
  // A done token among the gathered bytes means the record was cut short and
  // the rest of the answer followed it: those bytes are not the record's.
  const bool cutShort = session.doneSeen();
  // A record that begins with the entry reply is this session's own entry
  // reply: the one the session took for it came late from an earlier,
  // stopped session. The record then lies ten bytes further on, and keys
  // read from here would scramble the next upload wrongly.
  const bool behindLateEntryReply = token::kEntryReply.matches(gathered);
  const auto info =
      cutShort || behindLateEntryReply ? std::nullopt : parseDeviceInfoRecord(gathered);
  if (info) {
    window.setFieldText(DisplayField::FirmwareVersion,
                        concat(text::kFirmwarePrefix, versionText(info->firmwareVersion)));
    window.setFieldText(DisplayField::HardwareVersion,
                        concat(text::kHardwarePrefix, versionText(info->hardwareVersion)));
    window.setFieldText(DisplayField::SerialNumber,
                        concat(text::kSerialPrefix, std::to_string(info->keys.serial)));
  }

  // Only the bytes the device sent as the database version are shown: after
  // a cut-short record, those just before its done token; behind a late entry
  // reply, none, as everything read is out of step.
  const ByteSpan version =
      cutShort ? databaseVersionBefore(gathered, session.doneStart())
               : ByteSpan(session.buffer().data(), session.gatherReply(kDatabaseVersionRecordSize));
  if (!version.empty() && !behindLateEntryReply) {
    window.setFieldText(DisplayField::DatabaseVersion,
                        concat(text::kDatabaseVersionPrefix, textUpToNul(version)));
  }
  if (!session.waitForToken()) return false;
  if (info) {
    keys = info->keys;
    keysFromDevice = true;
  }
  return true;
}

}  // namespace kv

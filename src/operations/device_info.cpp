#include "operations/device_info.h"

#include <algorithm>
#include <array>

#include "text/messages.h"
#include "text/printable_text.h"

namespace kv {
namespace {

constexpr Byte kInvalidMark = 0xFF;
constexpr std::size_t kStatusBytes = 4;  // status, firmware, hardware, status
constexpr std::size_t kFirmwareOffset = 1;
constexpr std::size_t kHardwareOffset = 2;
constexpr std::size_t kSerialOffset = 4;
constexpr std::size_t kIdentityOffset = 8;

// The answer's shape when nothing but the record, the database version and
// the done token came: the done token right behind the version.
constexpr std::size_t kWholeAnswerSize = kDeviceInfoRecordSize + kDatabaseVersionRecordSize;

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

InfoShown readInfoAnswer(const InfoAnswer& answer) {
  // A record that begins with the entry reply is this session's own entry
  // reply: the one the session took for it came late from an earlier,
  // stopped session. Everything read is then out of step.
  if (token::kEntryReply.matches(answer.record)) return {};
  const bool recordWhole =
      answer.record.size() == kDeviceInfoRecordSize && answer.doneStart >= kDeviceInfoRecordSize;
  const bool recordAlone = !answer.recordPaused || answer.doneStart == kWholeAnswerSize;
  if (!recordWhole || !recordAlone) return {};

  InfoShown shown{parseDeviceInfoRecord(answer.record), std::nullopt};
  const std::size_t versionSize =
      std::min(answer.version.size(), answer.doneStart - kDeviceInfoRecordSize);
  if (versionSize > 0)
    shown.databaseVersion = printableText(textUpToNul(answer.version.first(versionSize)));
  return shown;
}

bool queryDeviceInfo(DeviceSession& session, std::optional<DeviceInfo>& read) {
  read.reset();
  if (!session.sendCommand(opcode::kReadDeviceInfo, 0, 0)) return false;
  SessionEvents& events = session.events();

  // The record and the version are gathered whole, as a radio link may pause
  // inside them, and kept apart from the transfer buffer, as the answer is
  // judged only once its done token has shown where it ended.
  std::array<Byte, kWholeAnswerSize> kept{};
  const Gathered record = session.gatherReply(kDeviceInfoRecordSize);
  std::copy_n(session.buffer().begin(), record.count, kept.begin());
  Gathered version;
  if (record.count == kDeviceInfoRecordSize && !session.doneSeen()) {
    version = session.gatherReply(kDatabaseVersionRecordSize);
    std::copy_n(session.buffer().begin(), version.count,
                kept.begin() + static_cast<std::ptrdiff_t>(kDeviceInfoRecordSize));
  }
  if (!session.waitForToken()) return false;

  const ByteSpan keptBytes(kept);
  const InfoShown shown = readInfoAnswer({keptBytes.first(record.count), record.paused,
                                          keptBytes.subspan(kDeviceInfoRecordSize, version.count),
                                          session.doneStart()});
  if (shown.info) {
    const DeviceInfo& info = *shown.info;
    events.show(Shown::FirmwareVersion, text::firmwareVersion(versionText(info.firmwareVersion)));
    events.show(Shown::HardwareVersion, text::hardwareVersion(versionText(info.hardwareVersion)));
    events.show(Shown::SerialNumber, text::serialNumber(info.keys.serial));
    read = info;
  }
  if (shown.databaseVersion)
    events.show(Shown::DatabaseVersion, text::databaseVersion(*shown.databaseVersion));
  return true;
}

std::string anotherDeviceNote(std::optional<std::uint32_t> serialShown, const DeviceInfo& device) {
  if (!serialShown || *serialShown == device.keys.serial) return {};
  return text::anotherDevice(device.keys.serial);
}

}  // namespace kv

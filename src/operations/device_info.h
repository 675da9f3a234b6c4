// The device's identity: its information record, the version texts shown for
// it, and the query that reads and shows it inside an open session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/device_keys.h"
#include "protocol/device_session.h"
#include "protocol/protocol.h"

namespace kv {

struct DeviceInfo {
  Byte firmwareVersion = 0;
  Byte hardwareVersion = 0;
  DeviceKeys keys;
};

// "major.minor" from a version byte: bits 7..3 and bits 2..0.
std::string versionText(Byte version);

// The record counts only when it arrived whole and none of its bytes 0 to 3
// is the invalid mark 0xFF.
std::optional<DeviceInfo> parseDeviceInfoRecord(ByteSpan received);

// Text up to the first NUL, at most the bytes given.
std::string textUpToNul(ByteSpan bytes);

// The device's answer to the information command as the line brought it: the
// bytes gathered for the record, whether they came with a pause inside, the
// bytes gathered after them for the database version, and where the done
// token that ended the answer began, counted from the answer's first byte.
struct InfoAnswer {
  ByteSpan record;
  bool recordPaused = false;
  ByteSpan version;
  std::size_t doneStart = 0;
};

// What the answer shows. A record counts only when its own bytes came before
// any other reply: whole and in one burst, or, where the line paused inside
// it, followed by exactly the database version and the done token. Anything
// else is a record cut short and stitched together with what followed it, so
// neither it nor the version beside it is shown.
struct InfoShown {
  std::optional<DeviceInfo> info;
  std::optional<std::string> databaseVersion;
};
InfoShown readInfoAnswer(const InfoAnswer& answer);

// Asks the device for its identity and shows it. A record that is
// incomplete, cut short or marked invalid changes no field and leaves `read`
// empty; a record is taken only from an answer the device ended with its done
// token. The version texts from the device are shown with its control bytes
// escaped. False only when the session failed (it is then over).
[[nodiscard]] bool queryDeviceInfo(DeviceSession& session, std::optional<DeviceInfo>& read);

// The message of a command whose session met a device other than the one
// with `serialShown`; empty when it is the same or none was shown.
std::string anotherDeviceNote(std::optional<std::uint32_t> serialShown, const DeviceInfo& device);

}  // namespace kv

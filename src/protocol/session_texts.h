// Texts the update-mode session shows the user.
#pragma once

#include <string_view>

namespace kv::text {

inline constexpr std::string_view kCannotOpenPrefix = "Can not Open ";  // + COMn or the device
inline constexpr std::string_view kNoUpdateMode =
    "Device can not into update mode,please try again.";
inline constexpr std::string_view kPortOpened = "COM opened ....";
// While a Bluetooth port brings up its radio link, before anything is sent.
inline constexpr std::string_view kConnecting = "Connecting ...";
// A checksum verdict where the entry reply was awaited: the entry token
// completed an upload that an earlier session left short.
inline constexpr std::string_view kUploadEndedAtEntry =
    "Device has ended an interrupted upload,please update again ... ";
// "Device is still sending an earlier dump,waiting up to 256 s for its end ....."
inline constexpr std::string_view kEarlierDumpPrefix =
    "Device is still sending an earlier dump,waiting up to ";
inline constexpr std::string_view kEarlierDumpSuffix = " s for its end .....";
inline constexpr std::string_view kDeviceSilent =
    "Device no response,please check it and try again.";
inline constexpr std::string_view kDeviceGone =
    "Device disconnected,please check it and try again.";
inline constexpr std::string_view kStopped = "Stopped,the device has left update mode.";
inline constexpr std::string_view kCannotSend =
    "Can not send data to device,please check it and try again.";

}  // namespace kv::text

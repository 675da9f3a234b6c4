// Texts the update-mode session shows the user.
#pragma once

#include <string_view>

namespace kv::text {

// Begins the open-failure message, and the name is appended directly, so the trailing space is
// needed.
inline constexpr std::string_view kCannotOpenPrefix = "Can not Open ";  // + COMn or the device
inline constexpr std::string_view kNoUpdateMode =
    "Device can not into update mode,please try again.";
inline constexpr std::string_view kPortOpened = "COM opened ....";
// Silence from the device is reported apart from a lost connection, which has its own text below.
inline constexpr std::string_view kDeviceSilent =
    "Device no response,please check it and try again.";
inline constexpr std::string_view kDeviceGone =
    "Device disconnected,please check it and try again.";
inline constexpr std::string_view kStopped = "Stopped,the device has left update mode.";
inline constexpr std::string_view kCannotSend =
    "Can not send data to device,please check it and try again.";

}  // namespace kv::text

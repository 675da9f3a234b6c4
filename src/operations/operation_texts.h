// Texts the device operations write to the window.
#pragma once

#include <string_view>

namespace kv::text {

inline constexpr std::string_view kFirmwarePrefix = "Firmware Version : ";
inline constexpr std::string_view kHardwarePrefix = "Hardware Version : ";
inline constexpr std::string_view kSerialPrefix = "Serial Number : ";
inline constexpr std::string_view kDatabaseVersionPrefix = "Database Version : ";

inline constexpr std::string_view kTestWaveRunning = " Test wave .....";
inline constexpr std::string_view kTestWaveOver = " Test wave over.....";

}  // namespace kv::text

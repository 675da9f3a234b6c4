// Loading "CameraDB.sr" or the 28 wave files into the update image. Files are
// looked up in `folder`, by default the current directory. A refused load
// says why in `message`, worded for the user; nothing is sent after it.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "image/update_image.h"

namespace kv {

struct ImageLoadResult {
  bool ok = false;
  std::string message;  // empty when ok
};

inline constexpr std::string_view kDatabaseFileName = "CameraDB.sr";

// The voice prompts, in the order the device expects them end to end.
inline constexpr std::array<std::string_view, 28> kWaveFileNames{
    "welcome.wav",         "GPS_search.wav",   "GPS_search_finished.wav",
    "BT_open.wav",         "BT_close.wav",     "slow_down.wav",
    "ding_dong.wav",       "battery_low.wav",  "add_data.wav",
    "delete_all_data.wav", "finished.wav",     "failed.wav",
    "1_o_clock.wav",       "2_o_clock.wav",    "3_o_clock.wav",
    "4_o_clock.wav",       "5_o_clock.wav",    "6_o_clock.wav",
    "7_o_clock.wav",       "8_o_clock.wav",    "9_o_clock.wav",
    "10_o_clock.wav",      "11_o_clock.wav",   "12_o_clock.wav",
    "Type0_in_500.wav",    "Type0_in_300.wav", "Type1_in_500.wav",
    "Type1_in_300.wav"};

// Database images must stay below this size, wave images too below theirs.
inline constexpr std::int64_t kDatabaseSizeLimit = 0x2D0000;  // 2,949,120
inline constexpr std::int64_t kWaveSizeLimit = 0x100000;      // 1,048,576

// Leaves image.checksum alone: the scrambling computes it.
ImageLoadResult loadDatabaseImage(UpdateImage& image, const std::filesystem::path& folder = {});
// Sets image.checksum to the XOR of all bytes loaded.
ImageLoadResult loadWaveImage(UpdateImage& image, const std::filesystem::path& folder = {});

}  // namespace kv

// The loaders' messages to the user, worded exactly as the user has always seen them. Some end
// with a blank and some do not; that is part of the text.
#pragma once

#include <string_view>

namespace kv::image_texts {

inline constexpr std::string_view kDatabaseNotFound =
    "Can not found CameraDB.sr file,please check it ... ";
inline constexpr std::string_view kDatabaseNotRead =
    "Can not read CameraDB.sr file,please check it ... ";
inline constexpr std::string_view kDatabaseTooLarge =
    "Camera DataBase file size over 3M bytes,please check it ... ";

// A wave file's messages name the file between a prefix and the common suffix.
inline constexpr std::string_view kWaveNotFoundPrefix = "Can not found ";
inline constexpr std::string_view kWaveNotReadPrefix = "Can not read ";
inline constexpr std::string_view kWaveFileSuffix = " file,please check it ...";
inline constexpr std::string_view kWaveTooLarge =
    "Wave file total size over 1M bytes,please check it ... ";

}  // namespace kv::image_texts

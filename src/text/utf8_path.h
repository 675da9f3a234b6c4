// The tool speaks UTF-8, and so do its paths when they become text or come
// from it. A std::filesystem::path made from a std::string, or read back with
// .string(), goes through the ANSI code page on Windows, where a name outside
// that page is lost or throws; these two go through UTF-8 on every system
// (on POSIX they keep the bytes as they are).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

inline std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace kv

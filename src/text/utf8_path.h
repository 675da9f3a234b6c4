// The tool speaks UTF-8, and so do its paths when they become text or come
// from it. On Windows, libstdc++ makes a std::filesystem::path from a
// std::string byte by byte (UTF-8 "ü" becomes "Ã¼", a missing file), and
// what .string() gives back depends on the runtime's assumption; these two
// go through UTF-8 on every system (on POSIX they keep the bytes as they are).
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

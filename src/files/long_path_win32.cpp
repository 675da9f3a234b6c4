#include "files/long_path_win32.h"

#include <windows.h>

#include <string_view>

namespace kv {

// Plain names stop at MAX_PATH (260 characters), and the temporary name adds
// a score of characters to Dump.txt's: a folder with a long path would
// refuse it. A full name with the \\?\ prefix has no such limit.
std::wstring longPathForm(const std::filesystem::path& path) {
  constexpr std::wstring_view kLongPrefix = LR"(\\?\)";
  constexpr std::wstring_view kDevicePrefix = LR"(\\.\)";
  constexpr std::wstring_view kShareStart = LR"(\\)";
  constexpr std::wstring_view kLongShareStart = LR"(\\?\UNC\)";
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length == 0 || GetFullPathNameW(path.c_str(), length, full.data(), nullptr) >= length)
    return path.native();
  full.resize(length - 1);
  if (full.starts_with(kLongPrefix) || full.starts_with(kDevicePrefix)) return full;
  if (full.starts_with(kShareStart))
    return std::wstring(kLongShareStart) + full.substr(kShareStart.size());
  return std::wstring(kLongPrefix) + full;
}

}  // namespace kv

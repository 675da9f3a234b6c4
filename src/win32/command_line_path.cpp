#include "win32/command_line_path.h"

#include <windows.h>

#include <filesystem>
#include <string>

#include "text/messages.h"
#include "win32/wide_text.h"

namespace kv::win32 {

std::string commandLineBeside() {
  // A program's path may pass MAX_PATH: the buffer grows until it fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string(text::kCommandLineName);
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::filesystem::path beside =
      std::filesystem::path(path).parent_path() / (widen(text::kCommandLineName) + L".exe");
  return narrow(beside.wstring());
}

}  // namespace kv::win32

// The system's own folder chooser, the one Explorer's dialogs use.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

namespace kv::win32 {

// Asks the user for a folder of the file system, starting in `start`, in a
// dialog owned by `owner`; nullopt when the user cancels or it cannot show.
std::optional<std::filesystem::path> askForFolder(HWND owner, const std::filesystem::path& start);

}  // namespace kv::win32

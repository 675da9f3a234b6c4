// A path in the form that Windows' file calls take at any length.
// Implemented in long_path_win32.cpp.
#pragma once

#include <filesystem>
#include <string>

namespace kv {

// `path` made whole and given the \\?\ prefix (\\?\UNC\ for a share), which
// lifts the 260-character limit of plain names; a name that already has a
// prefix of its own (\\?\, \\.\) is left as it is.
std::wstring longPathForm(const std::filesystem::path& path);

}  // namespace kv

// Creating a file that must not exist yet, getting a finished one onto the
// disk and putting it in another's place, each as its platform does it
// safely. Implemented in exclusive_file_posix.cpp and exclusive_file_win32.cpp.
#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kv {

// Opens `path` for binary writing only when nothing of that name exists (no
// file, link or pipe is ever followed), closed to child programs. nullptr
// when it cannot be created, with the system's reason in `error`.
std::FILE* createNewFile(const std::filesystem::path& path, std::error_code& error);

// Writes what `file` holds through to the disk: a rename after it never
// names a file whose contents a power loss would take. The system's error
// when it could not.
std::error_code syncToDisk(std::FILE* file);

// Renames `from` over `to`, replacing a file of that name at once. The
// system's error when it could not; `to` is then as it was.
std::error_code moveOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file `path` names, if it can; a link is removed, not followed.
void removeFile(const std::filesystem::path& path);

}  // namespace kv

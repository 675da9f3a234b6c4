#include "files/exclusive_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "files/long_path_win32.h"

namespace kv {
namespace {

std::error_code lastError() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace

// msvcrt.dll's fopen knows no "x" mode (it fails with EINVAL), so the file is
// made new by the system itself, by its wide name, and only then given to
// the C runtime.
std::FILE* createNewFile(const std::filesystem::path& path, std::error_code& error) {
  const HANDLE handle = CreateFileW(longPathForm(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = lastError();
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    error = std::make_error_code(std::errc::too_many_files_open);
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) {
    error = std::make_error_code(std::errc::not_enough_memory);
    _close(fd);  // closes the handle too
  }
  return file;
}

// MoveFileExW's write-through covers the rename only, not the data.
std::error_code syncToDisk(std::FILE* file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return FlushFileBuffers(handle) ? std::error_code() : lastError();
}

// Write-through, so that the new name points at the data once this returns.
std::error_code moveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(longPathForm(from).c_str(), longPathForm(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  return lastError();
}

void removeFile(const std::filesystem::path& path) {
  DeleteFileW(longPathForm(path).c_str());
}

}  // namespace kv

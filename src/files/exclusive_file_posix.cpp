#include "files/exclusive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace kv {

std::FILE* createNewFile(const std::filesystem::path& path, std::error_code& error) {
  // O_EXCL with O_CREAT fails on any existing name, a dangling link included.
  constexpr mode_t kReadWriteForAll = 0666;  // narrowed by the user's umask
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kReadWriteForAll);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    error = std::error_code(errno, std::generic_category());
    ::close(fd);
  }
  return file;
}

std::error_code syncToDisk(std::FILE* file) {
  if (::fsync(::fileno(file)) == 0) return {};
  return std::error_code(errno, std::generic_category());
}

std::error_code moveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error;
}

void removeFile(const std::filesystem::path& path) {
  ::unlink(path.c_str());
}

}  // namespace kv

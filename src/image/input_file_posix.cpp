/*
 * Opens a file read-only and closed to child programs, then wraps its descriptor in a binary FILE.
 */
#include <fcntl.h>
#include <unistd.h>

#include "image/input_file_stream.h"

namespace kv {

std::FILE* openInputFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  // A descriptor that fdopen refused stays open, so it is closed here.
  if (!file) ::close(fd);
  return file;
}

}  // namespace kv

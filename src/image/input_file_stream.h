// An input file read as a stream, like std::ifstream in binary mode, but
// opened closed to child programs, which std::ifstream cannot ask for: no
// program started while a file is read inherits it.
#pragma once

#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <istream>
#include <optional>

namespace kv {

class InputFileStream : public std::istream {
 public:
  explicit InputFileStream(const std::filesystem::path& path)
      : std::istream(nullptr), file_(openClosedToChildren(path)) {
    if (!file_) {
      setstate(std::ios::failbit);
      return;
    }
    rdbuf(&buffer_.emplace(file_, std::ios::in | std::ios::binary));
  }
  // The buffer goes first: it reads through the file, which it does not close.
  ~InputFileStream() override {
    buffer_.reset();
    if (file_) std::fclose(file_);
  }
  InputFileStream(const InputFileStream&) = delete;
  InputFileStream& operator=(const InputFileStream&) = delete;

 private:
  // Windows hands its C runtime's files to no child the programs start.
  static std::FILE* openClosedToChildren(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rbe");  // "e": O_CLOEXEC
#endif
  }

  std::FILE* file_;
  std::optional<__gnu_cxx::stdio_filebuf<char>> buffer_;
};

}  // namespace kv

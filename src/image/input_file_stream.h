// An input file read as a stream, like std::ifstream in binary mode, but
// opened closed to child programs, which std::ifstream cannot ask for: no
// program started while a file is read inherits it. The opening is each
// platform's own: input_file_posix.cpp and input_file_win32.cpp.
#pragma once

#include <filesystem>
#include <istream>

#ifndef __EMSCRIPTEN__
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <optional>

namespace kv {

// Opens `path` for binary reading, closed to child programs; nullptr when it
// can not be opened.
std::FILE* openInputFile(const std::filesystem::path& path);

class InputFileStream : public std::istream {
 public:
  explicit InputFileStream(const std::filesystem::path& path)
      : std::istream(nullptr), file_(openInputFile(path)) {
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
  std::FILE* file_;
  std::optional<__gnu_cxx::stdio_filebuf<char>> buffer_;
};

}  // namespace kv
#else
#include <fstream>

namespace kv {

// A browser page starts no programs, and its C++ library has no
// stdio_filebuf: a plain binary ifstream serves.
class InputFileStream : public std::ifstream {
 public:
  explicit InputFileStream(const std::filesystem::path& path)
      : std::ifstream(path, std::ios::binary) {}
};

}  // namespace kv
#endif

// The tool's texts are UTF-8: names from the system (a port's name in
// Device Manager, a folder) may be in any language. A Windows console shows
// them whole only when given UTF-16 (WriteConsoleW), whatever its code page
// and however the bytes of one character are split between writes; it
// understands escape sequences only when asked to. A file or a pipe gets the
// UTF-8 bytes as they are.
// Implemented in console_text_win32.cpp; a POSIX terminal needs nothing.
#pragma once

#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace kv {

// UTF-8 in, UTF-16 out to `write` whenever the stream is flushed or its
// buffer fills; a character cut by the end of what has come so far waits for
// its last bytes. The stream fails when `write` does.
class ConsoleStreamBuf final : public std::streambuf {
 public:
  using Writer = std::function<bool(std::wstring_view)>;
  explicit ConsoleStreamBuf(Writer write) : write_(std::move(write)) {}
  ~ConsoleStreamBuf() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool writeWhole(bool all);

  Writer write_;
  std::string pending_;
};

// For as long as it lives, std::cout and std::cerr that are a console write
// to it as UTF-16; redirected ones are left alone.
class ConsoleStreams {
 public:
  ConsoleStreams();
  ~ConsoleStreams();
  ConsoleStreams(const ConsoleStreams&) = delete;
  ConsoleStreams& operator=(const ConsoleStreams&) = delete;

 private:
  struct Redirect;
  Redirect* out_;
  Redirect* err_;
};

// Asks the console behind standard output to act on escape sequences (the
// progress bar's "erase to the end of the line") for the program's run, and
// gives it its own mode back when the program exits. False when it can not:
// a console older than Windows 10 shows them as "←[K".
bool letConsoleTakeEscapes();

}  // namespace kv

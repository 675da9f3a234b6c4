#include "process/console_text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace kv {
namespace {

// Room for a few lines before the console is written without a flush.
constexpr std::size_t kHeldBytes = 4096;

// The bytes of `text` up to its last whole UTF-8 character: a lead byte
// whose sequence is not complete yet, with what follows it, is left out.
std::size_t wholeLength(std::string_view text) {
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return back < length ? text.size() - back : text.size();
  }
  return text.size();
}

// The mode belongs to the console, which outlives the program.
DWORD consoleMode = 0;

void giveModeBack() {
  std::cout.flush();
  SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), consoleMode);
}

bool isConsole(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

ConsoleStreamBuf::Writer consoleWriter(HANDLE console) {
  return [console](std::wstring_view text) {
    while (!text.empty()) {
      DWORD written = 0;
      if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written,
                         nullptr) ||
          written == 0)
        return false;
      text.remove_prefix(written);
    }
    return true;
  };
}

}  // namespace

ConsoleStreamBuf::~ConsoleStreamBuf() {
  writeWhole(true);
}

ConsoleStreamBuf::int_type ConsoleStreamBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  if (pending_.size() >= kHeldBytes && !writeWhole(false)) return traits_type::eof();
  return c;
}

std::streamsize ConsoleStreamBuf::xsputn(const char* text, std::streamsize count) {
  pending_.append(text, static_cast<std::size_t>(count));
  if (pending_.size() >= kHeldBytes && !writeWhole(false)) return 0;
  return count;
}

int ConsoleStreamBuf::sync() {
  return writeWhole(false) ? 0 : -1;
}

bool ConsoleStreamBuf::writeWhole(bool all) {
  const std::size_t length = all ? pending_.size() : wholeLength(pending_);
  if (length == 0) return true;
  const int size = static_cast<int>(length);
  std::wstring wide(static_cast<std::size_t>(
                        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), size, nullptr, 0)),
                    L'\0');
  MultiByteToWideChar(CP_UTF8, 0, pending_.data(), size, wide.data(),
                      static_cast<int>(wide.size()));
  pending_.erase(0, length);
  return write_(wide);
}

struct ConsoleStreams::Redirect {
  Redirect(std::ostream& redirected, HANDLE console)
      : stream(redirected), buffer(consoleWriter(console)), before(redirected.rdbuf(&buffer)) {}
  ~Redirect() {
    stream.flush();
    stream.rdbuf(before);
  }
  std::ostream& stream;
  ConsoleStreamBuf buffer;
  std::streambuf* before;
};

ConsoleStreams::ConsoleStreams() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  out_ = isConsole(out) ? new Redirect(std::cout, out) : nullptr;
  err_ = isConsole(err) ? new Redirect(std::cerr, err) : nullptr;
}

ConsoleStreams::~ConsoleStreams() {
  delete err_;
  delete out_;
}

bool letConsoleTakeEscapes() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!GetConsoleMode(output, &consoleMode)) return false;
  if (consoleMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  if (!SetConsoleMode(output, consoleMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  std::atexit(giveModeBack);
  return true;
}

}  // namespace kv

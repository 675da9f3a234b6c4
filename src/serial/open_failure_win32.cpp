#include "serial/open_failure.h"

#include <windows.h>

#include <string>

#include "text/printable_text.h"

namespace kv {
namespace {

// Windows words its errors in the user's language: asked for in UTF-16 and
// kept as UTF-8, so that an "ü" is shown as such, not escaped as a byte of the
// ANSI code page.
std::string systemMessage(DWORD error) {
  wchar_t wide[256] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, wide, sizeof wide / sizeof *wide, nullptr);
  if (length == 0) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), size, nullptr,
                      nullptr);
  return text;
}

}  // namespace

std::string describeSystemError(const OpenFailure& failure) {
  const std::u8string path = failure.path.u8string();
  std::string text = std::string(path.begin(), path.end()) + ": " +
                     systemMessage(static_cast<DWORD>(failure.error));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return printableText(text);
}

}  // namespace kv

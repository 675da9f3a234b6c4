#include "text/system_error.h"

#include <windows.h>

#include "text/wide_text_win32.h"

namespace kv {

std::string systemErrorText(const std::error_code& error) {
  if (error.category() != std::system_category()) return error.message();
  wchar_t wide[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error.value()), 0, wide,
                                sizeof wide / sizeof *wide, nullptr);
  while (length > 0 && (wide[length - 1] == L'\n' || wide[length - 1] == L'\r' ||
                        wide[length - 1] == L' '))
    --length;
  if (length == 0) return error.message();
  return utf8Text(std::wstring_view(wide, length));
}

}  // namespace kv

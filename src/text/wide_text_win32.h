// Windows' wide-character texts as the UTF-8 the rest of the tool speaks.
// Implemented in wide_text_win32.cpp.
#pragma once

#include <string>
#include <string_view>

namespace kv {

std::string utf8Text(std::wstring_view text);

}  // namespace kv

// The templates' texts are UTF-8; Windows' wide-character APIs take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kv::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace kv::win32

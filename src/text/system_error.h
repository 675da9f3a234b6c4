// The system's own words for an error, as UTF-8. On Windows,
// std::system_category's message() asks FormatMessageA, whose text is in the
// ANSI code page ("Acc\xE8s refus\xE9" inside UTF-8 output under a French
// setting); here the text is asked for in UTF-16 and converted once.
#pragma once

#include <string>
#include <system_error>

namespace kv {

// The message without its trailing line break; other categories' messages as
// they are.
std::string systemErrorText(const std::error_code& error);

}  // namespace kv

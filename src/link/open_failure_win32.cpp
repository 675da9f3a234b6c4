/*
 * Turns a failed port open into one printable line: the port's path, then the system's text for
 * the recorded Windows error code.
 */
#include "link/open_failure.h"

#include <windows.h>

#include <string>

#include "link/printable_text.h"

namespace kv {

std::string describeSystemError(const OpenFailure& failure) {
  char message[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(failure.error), 0, message, sizeof message, nullptr);
  // System messages end in a line break, which the loop below strips.
  std::string text = failure.path.string() + ": " + message;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return printableText(text);
}

}  // namespace kv

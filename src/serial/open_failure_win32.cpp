#include "serial/open_failure.h"

#include <string>
#include <system_error>

#include "text/printable_text.h"
#include "text/system_error.h"
#include "text/utf8_path.h"

namespace kv {

std::string describeSystemError(const OpenFailure& failure) {
  // Windows words its errors in the user's language, "ü" and all.
  return printableText(utf8Of(failure.path) + ": " +
                       systemErrorText(std::error_code(failure.error, std::system_category())));
}

}  // namespace kv

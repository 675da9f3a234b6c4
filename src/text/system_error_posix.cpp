#include "text/system_error.h"

namespace kv {

std::string systemErrorText(const std::error_code& error) {
  return error.message();
}

}  // namespace kv

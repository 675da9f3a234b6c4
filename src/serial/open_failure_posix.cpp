#include "serial/open_failure.h"

#include <cstring>
#include <string>

#include "text/printable_text.h"

namespace kv {
namespace {

const char* stepName(OpenStep step) {
  switch (step) {
    case OpenStep::None:
      return "none";
    case OpenStep::Resolve:
      return "find the device node";
    case OpenStep::Open:
      return "open";
    case OpenStep::NotTerminal:
      return "check it is a terminal";
    case OpenStep::Exclusive:
      return "claim exclusive access";
    case OpenStep::Lock:
      return "lock";
    case OpenStep::LineSettings:
      return "apply the line settings";
  }
  return "open";
}

}  // namespace

std::string describeSystemError(const OpenFailure& failure) {
  std::string text = std::string(stepName(failure.step)) + " " + failure.path.string();
  if (failure.error != 0) text += ": " + std::string(std::strerror(failure.error));
  return printableText(text);
}

}  // namespace kv

#include "ports/port_names.h"

#include "text/printable_text.h"
#include "text/utf8_path.h"

namespace kv {

PortName comPort(int comNumber) {
  return {"COM" + std::to_string(comNumber), comPortPath(comNumber)};
}

PortName devicePort(const std::string& device) {
  return {printableText(device), pathFromUtf8(device)};
}

}  // namespace kv

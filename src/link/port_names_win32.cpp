#include "link/port_names.h"

namespace kv {

// "\\.\COMn" reaches every port, COM10 and above too, which the bare name
// "COMn" does not.
std::filesystem::path comPortPath(int comNumber) {
  if (comNumber < 1) return {};
  return L"\\\\.\\COM" + std::to_wstring(comNumber);
}

std::string describeComPort(int comNumber) {
  return comNumber < 1 ? std::string() : "\\\\.\\COM" + std::to_string(comNumber);
}

std::string_view comPortNaming() {
  return "                 COMN is the Windows port \\\\.\\COMN; a paired Bluetooth device's\n"
         "                 is its Outgoing port under More Bluetooth options, COM Ports\n";
}

}  // namespace kv

#include "ports/port_names.h"

#include <windows.h>

#include <cwctype>

#include "text/wide_text_win32.h"

namespace kv {
namespace {

constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr DWORD kTargetChars = 1024;
constexpr int kHighestComNumber = 255;

// Compared, never shown: upper case, as UTF-8.
std::string identityText(std::string_view kind, std::wstring name) {
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return std::string(kind) + utf8Text(name);
}

}  // namespace

int highestComNumber() {
  return kHighestComNumber;
}

// "\\.\COMn" reaches every port, COM10 and above too, which the bare name
// "COMn" does not.
std::filesystem::path comPortPath(int comNumber) {
  if (comNumber < 1) return {};
  return std::wstring(kDevicePrefix) + L"COM" + std::to_wstring(comNumber);
}

// A port name is an MS-DOS device name ("COM3", "\\.\COM3") that the system
// maps to its device ("\Device\Serial2"). Where it maps none (Wine's ports
// are files in its dosdevices folder) the name is known by its full form,
// which is "\\.\COM3" for "COM3" too. Windows names ignore case.
std::optional<std::string> deviceIdentity(const std::filesystem::path& port) {
  std::wstring name = port.native();
  if (name.starts_with(kDevicePrefix)) name.erase(0, kDevicePrefix.size());
  wchar_t target[kTargetChars];
  if (QueryDosDeviceW(name.c_str(), target, kTargetChars) != 0)
    return identityText("device ", target);
  wchar_t full[kTargetChars];
  const DWORD length = GetFullPathNameW(port.c_str(), kTargetChars, full, nullptr);
  if (length == 0 || length >= kTargetChars) return std::nullopt;
  return identityText("name ", std::wstring(full, length));
}

std::string_view comPortNaming() {
  return "COMN is the Windows port \\\\.\\COMN; a paired Bluetooth\n"
         "device's is its Outgoing port under More Bluetooth\n"
         "options, COM Ports";
}

std::string_view portListingSummary() {
  return "list the COM ports: each one's name as Device Manager\n"
         "shows it and, for a Bluetooth port, its direction and\n"
         "the paired device's address; --json gives it as JSON";
}

}  // namespace kv

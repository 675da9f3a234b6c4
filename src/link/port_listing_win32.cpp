#include "link/port_listing.h"

#include <windows.h>

#include <string>

#include "link/port_names.h"
#include "link/port_texts.h"
#include "link/printable_text.h"

namespace kv {
namespace {

// The numbers a COM port can have.
constexpr int kHighestComNumber = 255;
constexpr DWORD kTargetChars = 1024;

std::string narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
  return out;
}

}  // namespace

// On Windows COM n is the port itself; the system's device names say which
// ports there are and what stands behind each.
PortListing listPorts() {
  PortListing listing;
  for (int n = 1; n <= kHighestComNumber; ++n) {
    const std::wstring name = L"COM" + std::to_wstring(n);
    wchar_t target[kTargetChars];
    if (QueryDosDeviceW(name.c_str(), target, kTargetChars) == 0) continue;
    ListedPort port;
    port.comNumber = n;
    port.node = comPortPath(n);
    port.state = PortState::Usable;
    port.what = narrow(target);
    listing.ports.push_back(port);
  }
  return listing;
}

std::string formatPort(const ListedPort& port, const std::filesystem::path&) {
  return "COM" + std::to_string(port.comNumber) + " -> " + printableText(port.what);
}

std::string formatListing(const PortListing& listing) {
  if (listing.ports.empty()) return std::string(text::kNoPorts) + "\n";
  std::string text;
  for (const ListedPort& port : listing.ports) text += formatPort(port, listing.folder) + "\n";
  return text;
}

}  // namespace kv

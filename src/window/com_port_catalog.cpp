#include "ports/port_listing.h"
#include "ports/port_names.h"
#include "res/dialog_templates.h"
#include "text/messages.h"
#include "window/port_catalog.h"

namespace kv {

static_assert(res::kPortListEntries == kListedComPorts, "the list shows every COM port named");

std::vector<std::string> ComPortCatalog::rows() const {
  std::vector<std::string> rows;
  for (int port = 1; port <= res::kPortListEntries; ++port)
    rows.push_back(text::portListEntry(port));
  return rows;
}

int ComPortCatalog::initialRow() const {
  return res::kInitialPortIndex;
}

PortName ComPortCatalog::port(int row) const {
  return comPort(row + 1);
}

// Each port's tip says what it resolves to, as `kvupdate-cli ports` does. On
// Windows COM n is the system's own name, and the list has no tips.
std::vector<std::string> ComPortCatalog::tips() const {
#ifdef _WIN32
  return {};
#else
  const std::filesystem::path folder = portsFolder();
  const std::vector<SerialDevice> devices = findSerialDevices();
  std::vector<std::string> tips;
  for (int port = 1; port <= res::kPortListEntries; ++port)
    tips.push_back(formatPort(inspectComPort(port, folder, devices), folder));
  return tips;
#endif
}

}  // namespace kv

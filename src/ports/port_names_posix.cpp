#include "ports/port_names.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>


namespace kv {
namespace {

const char* nonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

std::filesystem::path portsFolder() {
  if (const char* folder = nonEmptyEnv("KVUPDATE_PORTS")) return folder;
  if (const char* config = nonEmptyEnv("XDG_CONFIG_HOME"))
    return std::filesystem::path(config) / "kvupdate" / "ports";
  if (const char* home = nonEmptyEnv("HOME"))
    return std::filesystem::path(home) / ".config" / "kvupdate" / "ports";
  return {};
}

int highestComNumber() {
  return kListedComPorts;
}

std::filesystem::path comPortPath(int comNumber) {
  if (comNumber < 1) return {};
  const std::filesystem::path folder = portsFolder();
  if (!folder.empty()) {
    std::filesystem::path entry = folder / ("COM" + std::to_string(comNumber));
    std::error_code error;
    if (std::filesystem::is_symlink(entry, error) || std::filesystem::exists(entry, error))
      return entry;
  }
  return usualPortPath(comNumber);
}

std::filesystem::path usualPortPath(int comNumber) {
  if (comNumber < 1) return {};
  return "/dev/ttyS" + std::to_string(comNumber - 1);
}

// A device node is known by its device number, whichever node or link names
// it; anything else by the file itself.
std::optional<std::string> deviceIdentity(const std::filesystem::path& port) {
  struct stat node {};
  if (::stat(port.c_str(), &node) != 0) return std::nullopt;
  if (S_ISCHR(node.st_mode)) return "device " + std::to_string(node.st_rdev);
  return "file " + std::to_string(node.st_dev) + ":" + std::to_string(node.st_ino);
}

std::string_view comPortNaming() {
  return "COMN is the entry COMN of the ports folder\n"
         "($KVUPDATE_PORTS, else $XDG_CONFIG_HOME/kvupdate/ports,\n"
         "else ~/.config/kvupdate/ports), otherwise /dev/ttyS<N-1>";
}

std::string_view portListingSummary() {
  return "list the serial ports: what each COM number leads to,\n"
         "the serial devices no COM number reaches yet with the\n"
         "command that maps one, and stale entries of the ports\n"
         "folder; --json gives it as JSON";
}

}  // namespace kv

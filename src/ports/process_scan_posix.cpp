#include "ports/process_scan.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <functional>

#include "text/printable_text.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

const fs::path kProcesses = "/proc";
const fs::path kPseudoTerminals = "/dev/pts";
constexpr std::string_view kTtyIndexField = "tty-index:";
constexpr std::size_t kKernelNameLimit = 15;
// A chain of links longer than this is a loop.
constexpr int kMaxLinkDepth = 40;

std::optional<int> parseNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kernel's name of a process, which the process may set itself; when
// that is cut to its limit, the name the program was started by.
std::string programName(int pid) {
  const fs::path process = kProcesses / std::to_string(pid);
  std::string name;
  std::getline(std::ifstream(process / "comm"), name);
  if (name.size() == kKernelNameLimit) {
    std::string command;
    std::getline(std::ifstream(process / "cmdline"), command, '\0');
    const std::string started = fs::path(command).filename().string();
    if (started.starts_with(name)) name = started;
  }
  return name.empty() ? "pid " + std::to_string(pid) : name;
}

// Calls `visit(pid, fdPath)` for each open descriptor of each process; stops
// at the first process for which it returns true.
std::optional<int> findProcess(const std::function<bool(const fs::path& fd)>& visit) {
  std::error_code error;
  for (const auto& process : fs::directory_iterator(kProcesses, error)) {
    const auto pid = parseNumber(process.path().filename().native());
    if (!pid) continue;
    std::error_code fdError;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError))
      if (visit(fd.path())) return pid;
  }
  return std::nullopt;
}

// The same node: same device and inode, whatever the path.
bool sameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::vector<ProcessName> processesHolding(const fs::path& node) {
  std::vector<ProcessName> holders;
  struct stat wanted {};
  if (stat(node.c_str(), &wanted) != 0) return holders;
  std::error_code error;
  for (const auto& process : fs::directory_iterator(kProcesses, error)) {
    const auto pid = parseNumber(process.path().filename().native());
    if (!pid) continue;
    std::error_code fdError;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
      struct stat held {};
      if (stat(fd.path().c_str(), &held) == 0 && sameNode(held, wanted)) {
        holders.push_back({*pid, programName(*pid)});
        break;
      }
    }
  }
  return holders;
}

std::optional<ProcessName> pseudoTerminalServer(int index) {
  const std::string wanted = std::to_string(index);
  const auto pid = findProcess([&wanted](const fs::path& fd) {
    std::error_code error;
    const fs::path target = fs::read_symlink(fd, error);
    if (error || target.filename() != "ptmx") return false;
    // The master's descriptor information names the terminal it serves.
    std::ifstream info(fd.parent_path().parent_path() / "fdinfo" / fd.filename());
    std::string line;
    while (std::getline(info, line)) {
      if (!line.starts_with(kTtyIndexField)) continue;
      std::string_view value = std::string_view(line).substr(kTtyIndexField.size());
      while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
        value.remove_prefix(1);
      return value == wanted;
    }
    return false;
  });
  if (!pid) return std::nullopt;
  return ProcessName{*pid, programName(*pid)};
}

std::optional<int> pseudoTerminalIndex(const fs::path& node) {
  if (node.parent_path() != kPseudoTerminals) return std::nullopt;
  return parseNumber(node.filename().native());
}

fs::path finalLinkTarget(const fs::path& path) {
  fs::path current = path;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    std::error_code error;
    if (!fs::is_symlink(current, error)) break;
    const fs::path target = fs::read_symlink(current, error);
    if (error) break;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current.lexically_normal();
}

// Any process may name itself anything, escape sequences included.
std::string describeProcess(const ProcessName& process) {
  return printableText(process.name) + " (pid " + std::to_string(process.pid) + ")";
}

}  // namespace kv

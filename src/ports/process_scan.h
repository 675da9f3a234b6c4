// Which programs hold a device node open, from what the system shows of each
// process. Processes that may not be inspected are passed over.
// POSIX only (/proc): implemented in process_scan_posix.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct ProcessName {
  int pid = 0;
  std::string name;  // the program's name, as the system keeps it
};

// The processes with `node` open, following links to the node itself.
std::vector<ProcessName> processesHolding(const std::filesystem::path& node);

// The process holding the master side of pseudo-terminal /dev/pts/<index>,
// the one that answers what is written to it.
std::optional<ProcessName> pseudoTerminalServer(int index);

// The number N of a /dev/pts/N path, or nothing for any other path.
std::optional<int> pseudoTerminalIndex(const std::filesystem::path& node);

// Follows every link from `path` to the path at the end of the chain, which
// may not exist.
std::filesystem::path finalLinkTarget(const std::filesystem::path& path);

// "kvupdate-devicesim (pid 123)".
std::string describeProcess(const ProcessName& process);

}  // namespace kv

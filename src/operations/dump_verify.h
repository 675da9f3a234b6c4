// Comparing "Dump.txt" with the database file it should show: every whole
// 16-byte block of the file against its line, at the positions a line shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "link/protocol.h"

namespace kv {

struct DumpDifference {
  std::size_t block = 0;
  std::size_t position = 0;  // meaningful when the line was there and readable
  Byte fileByte = 0;
  Byte dumpByte = 0;
  bool lineMissing = false;  // Dump.txt ends before this block, or its line is unreadable
};

struct DumpComparison {
  std::size_t blocks = 0;  // whole blocks of the database file
  std::size_t matching = 0;
  std::optional<DumpDifference> firstDifference;
  bool allMatch() const { return matching == blocks; }
};

// `database` holds the file's bytes; `dumpFile` names the dump to read.
// nullopt when the dump cannot be read at all.
std::optional<DumpComparison> compareDumpWithDatabase(ByteSpan database,
                                                      const std::filesystem::path& dumpFile);

// The comparison as lines for the user.
std::string describeComparison(const DumpComparison& comparison);

}  // namespace kv

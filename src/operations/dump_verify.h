// Comparing "Dump.txt" with the database file it should show: every 16-byte
// block of the file, the trailing part block included, against its line, at
// the positions a line shows; and the dump must hold as many lines as the
// file has blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "image/database_scrambler.h"
#include "image/device_keys.h"
#include "operations/command_inputs.h"
#include "protocol/protocol.h"
#include "text/messages.h"

namespace kv {

struct DumpDifference {
  std::size_t block = 0;
  std::size_t position = 0;  // meaningful when the line was there and readable
  Byte expectedByte = 0;
  Byte dumpByte = 0;
  bool lineMissing = false;  // Dump.txt ends before this block, or its line is unreadable
};

struct DumpComparison {
  std::size_t blocks = 0;      // blocks of the database file, a part block counted
  std::size_t dumpBlocks = 0;  // lines of Dump.txt
  std::size_t matching = 0;
  std::optional<DumpDifference> firstDifference;
  bool allMatch() const { return matching == blocks && dumpBlocks == blocks; }
};

// `database` holds the file's bytes; `dumpFile` names the dump to read.
// `keys` are those the dump decoded with: the device keeps a trailing part
// block as it came, unscrambled, and the dump decodes it all the same, so its
// line shows that block decoded. nullopt when the dump cannot be read at all.
std::optional<DumpComparison> compareDumpWithDatabase(ByteSpan database,
                                                      const std::filesystem::path& dumpFile,
                                                      const ScrambleKeys& keys);

// The one comparison every front end makes after a dump: the dump's file of
// `inputs` against the folder's CameraDB.sr, with the keys the dump decoded
// with (its session's record). Without a comparison, `problem` says why: the
// database file or the dump could not be read.
struct DumpCheck {
  std::optional<DumpComparison> comparison;
  std::string problem;
};
DumpCheck checkDumpAgainstDatabase(CommandInputs& inputs, const DeviceKeys& keys);

// "Matching blocks : N of M", the comparison's first line.
std::string matchingBlocksLine(const DumpComparison& comparison);

// The comparison as lines for the user; `dumpName` names the dump's file.
std::string describeComparison(const DumpComparison& comparison,
                               std::string_view dumpName = text::kDumpFileName);

}  // namespace kv

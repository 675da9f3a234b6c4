// Compares an arbitrary Dump.txt with an arbitrary database file.
//
// Input: a kind byte, the database's length (2 bytes, least significant
// first), the database's bytes, then the rest. Even kind: the rest is Dump.txt
// as it stands. Odd kind: the database's whole blocks and Dump.txt exactly
// their own dump lines, and every block must match.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "operations/dump_format.h"
#include "operations/dump_verify.h"

namespace {

using namespace kv;

constexpr Byte kOwnLinesBit = 0x01;

// The lines a dump of `database` would write, decoded form assumed.
std::string dumpLinesOf(ByteSpan database) {
  std::string lines;
  for (std::size_t block = 0; block < database.size() / kScrambleBlockSize; ++block)
    lines +=
        formatDumpLine(database.subspan(block * kScrambleBlockSize).first<kScrambleBlockSize>());
  return lines;
}

ByteSpan asBytes(const std::string& text) {
  return {reinterpret_cast<const Byte*>(text.data()), text.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFolder scratch;
  fuzz::InputReader input({data, size});
  const Byte kind = input.byte();
  std::size_t databaseSize = input.byte();
  databaseSize |= static_cast<std::size_t>(input.byte()) << 8;
  ByteSpan database = input.bytes(databaseSize);
  const ByteSpan rest = input.rest();

  const bool ownLines = (kind & kOwnLinesBit) != 0;
  if (ownLines)
    database = database.first(database.size() / kScrambleBlockSize * kScrambleBlockSize);
  const std::string dump = ownLines ? dumpLinesOf(database) : std::string(rest.begin(), rest.end());
  const std::filesystem::path dumpFile = scratch.path() / "Dump.txt";
  fuzz::writeFile(dumpFile, asBytes(dump));

  const auto comparison = compareDumpWithDatabase(database, dumpFile, ScrambleKeys{});
  fuzz::require(comparison.has_value(), "an existing Dump.txt is read");
  fuzz::require(
      comparison->blocks == (database.size() + kScrambleBlockSize - 1) / kScrambleBlockSize,
      "every block is compared, a part block too");
  fuzz::require(comparison->matching <= comparison->blocks, "no more matches than blocks");
  fuzz::require(comparison->allMatch() ==
                    (!comparison->firstDifference && comparison->dumpBlocks == comparison->blocks),
                "a difference or a count that differs is reported");
  if (const auto& difference = comparison->firstDifference) {
    fuzz::require(difference->block < comparison->blocks, "the difference lies in the file");
    if (!difference->lineMissing) {
      fuzz::require(isShownDumpPosition(difference->position), "only shown positions differ");
      const std::size_t offset = difference->block * kScrambleBlockSize;
      if (offset + kScrambleBlockSize <= database.size())
        fuzz::require(difference->expectedByte == database[offset + difference->position],
                      "a whole block's byte is expected as the file has it");
      fuzz::require(difference->expectedByte != difference->dumpByte, "a difference differs");
    }
  }
  if (ownLines) fuzz::require(comparison->allMatch(), "a database matches its own dump");
  fuzz::require(!describeComparison(*comparison).empty(), "the comparison is described");
  return 0;
}

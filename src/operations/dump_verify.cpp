#include "operations/dump_verify.h"

#include <algorithm>

#include "image/image_loader.h"
#include "image/input_file_stream.h"
#include "operations/dump_format.h"
#include "operations/work_folder.h"

namespace kv {
namespace {

constexpr std::size_t kShownFieldWidth = 5;   // "0xHH "
constexpr std::size_t kHiddenFieldWidth = 6;  // "0xxx  "

int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// The shown bytes of one line, each paired with whether it is shown; nullopt
// for a line that does not have the dump's shape.
std::optional<std::array<Byte, kScrambleBlockSize>> parseDumpLine(std::string_view line) {
  if (line.size() != kDumpLineLength) return std::nullopt;
  std::array<Byte, kScrambleBlockSize> bytes{};
  std::size_t offset = 0;
  for (std::size_t j = 0; j < kScrambleBlockSize; ++j) {
    if (line.substr(offset, 2) != "0x") return std::nullopt;
    if (isShownDumpPosition(j)) {
      const int high = hexValue(line[offset + 2]);
      const int low = hexValue(line[offset + 3]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes[j] = static_cast<Byte>(high << 4 | low);
      offset += kShownFieldWidth;
    } else {
      offset += kHiddenFieldWidth;
    }
  }
  return bytes;
}

// What the dump's line for `block` shows at its first `size` positions.
struct ExpectedLine {
  std::array<Byte, kScrambleBlockSize> bytes{};
  std::size_t size = 0;
};

ExpectedLine expectedLine(ByteSpan database, std::size_t block, const ScrambleKeys& keys) {
  ExpectedLine line;
  const std::size_t offset = block * kScrambleBlockSize;
  line.size = std::min(kScrambleBlockSize, database.size() - offset);
  std::copy_n(database.begin() + static_cast<std::ptrdiff_t>(offset), line.size,
              line.bytes.begin());
  if (block > 0 && line.size < kScrambleBlockSize) {
    // Stored plain, decoded by the dump: each position depends only on those
    // before it, so the bytes past the file's end do not matter.
    const ScrambleMode mode = scrambleModeFor(database[kModeByteOffset] ^ kHeaderMask);
    decodeDumpRecord(line.bytes, block, mode, keys);
  }
  return line;
}

}  // namespace

std::optional<DumpComparison> compareDumpWithDatabase(ByteSpan database,
                                                      const std::filesystem::path& dumpFile,
                                                      const ScrambleKeys& keys) {
  InputFileStream dump(dumpFile);
  if (!dump) return std::nullopt;
  DumpComparison comparison;
  comparison.blocks = (database.size() + kScrambleBlockSize - 1) / kScrambleBlockSize;
  std::string line;
  while (std::getline(dump, line)) {
    const std::size_t block = comparison.dumpBlocks++;
    if (block >= comparison.blocks) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::optional<std::array<Byte, kScrambleBlockSize>> shown = parseDumpLine(line);
    const ExpectedLine expected = expectedLine(database, block, keys);
    std::optional<DumpDifference> difference;
    if (!shown) {
      difference = DumpDifference{.block = block, .lineMissing = true};
    } else {
      for (std::size_t j = 0; j < expected.size && !difference; ++j)
        if (isShownDumpPosition(j) && (*shown)[j] != expected.bytes[j])
          difference = DumpDifference{.block = block,
                                      .position = j,
                                      .expectedByte = expected.bytes[j],
                                      .dumpByte = (*shown)[j]};
    }
    if (!difference)
      ++comparison.matching;
    else if (!comparison.firstDifference)
      comparison.firstDifference = difference;
  }
  if (!comparison.firstDifference && comparison.dumpBlocks < comparison.blocks)
    comparison.firstDifference =
        DumpDifference{.block = comparison.dumpBlocks, .lineMissing = true};
  return comparison;
}

std::string matchingBlocksLine(const DumpComparison& comparison) {
  return text::matchingBlocks(comparison.matching, comparison.blocks);
}

std::string describeComparison(const DumpComparison& comparison, std::string_view dumpName) {
  std::string lines = matchingBlocksLine(comparison) + "\n";
  if (comparison.dumpBlocks != comparison.blocks)
    lines += text::blockCounts(dumpName, comparison.dumpBlocks, comparison.blocks) + "\n";
  if (const auto& d = comparison.firstDifference) {
    lines += d->lineMissing ? text::firstDifferenceLineMissing(d->block, dumpName)
                            : text::firstDifference(d->block, d->position, hexByte(d->expectedByte),
                                                    dumpName, hexByte(d->dumpByte));
    lines += "\n";
  }
  return lines;
}

DumpCheck checkDumpAgainstDatabase(CommandInputs& inputs, const DeviceKeys& keys) {
  const ImageLoadResult loaded = loadDatabaseImage(inputs.image, inputs.folder);
  if (!loaded.ok) return {std::nullopt, withFolderLine(loaded.message, inputs)};
  auto comparison =
      compareDumpWithDatabase(inputs.image.contents(), inputs.dumpPath(), scrambleKeysFrom(keys));
  if (!comparison) return {std::nullopt, std::string(text::kDumpFileNotCreated)};
  return {comparison, {}};
}

}  // namespace kv

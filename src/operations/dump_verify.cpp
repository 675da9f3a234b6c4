#include "operations/dump_verify.h"

#include <fstream>

#include "operations/dump_format.h"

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

std::string hexByte(Byte value) {
  return std::string("0x") + hexDigit(value >> 4) + hexDigit(value);
}

}  // namespace

std::optional<DumpComparison> compareDumpWithDatabase(ByteSpan database,
                                                      const std::filesystem::path& dumpFile) {
  std::ifstream dump(dumpFile, std::ios::binary);
  if (!dump) return std::nullopt;
  DumpComparison comparison;
  comparison.blocks = database.size() / kScrambleBlockSize;
  std::string line;
  for (std::size_t block = 0; block < comparison.blocks; ++block) {
    std::optional<std::array<Byte, kScrambleBlockSize>> shown;
    if (std::getline(dump, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      shown = parseDumpLine(line);
    }
    const ByteSpan expected = database.subspan(block * kScrambleBlockSize, kScrambleBlockSize);
    std::optional<DumpDifference> difference;
    if (!shown) {
      difference = DumpDifference{.block = block, .lineMissing = true};
    } else {
      for (std::size_t j = 0; j < kScrambleBlockSize && !difference; ++j)
        if (isShownDumpPosition(j) && (*shown)[j] != expected[j])
          difference = DumpDifference{
              .block = block, .position = j, .fileByte = expected[j], .dumpByte = (*shown)[j]};
    }
    if (!difference)
      ++comparison.matching;
    else if (!comparison.firstDifference)
      comparison.firstDifference = difference;
  }
  return comparison;
}

std::string describeComparison(const DumpComparison& comparison) {
  std::string text = "Matching blocks : " + std::to_string(comparison.matching) + " of " +
                     std::to_string(comparison.blocks) + "\n";
  if (const auto& d = comparison.firstDifference) {
    text += "First difference : block " + std::to_string(d->block);
    text += d->lineMissing ? std::string(", no readable line in Dump.txt")
                           : ", byte " + std::to_string(d->position) + ", CameraDB.sr " +
                                 hexByte(d->fileByte) + ", Dump.txt " + hexByte(d->dumpByte);
    text += "\n";
  }
  return text;
}

}  // namespace kv

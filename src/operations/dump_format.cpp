#include "operations/dump_format.h"

#include <fmt/format.h>

#include <iterator>

namespace kv {
namespace {

constexpr std::array<bool, kScrambleBlockSize> kShownPositions{
    true, false, false, true,  true,  false, true, false,
    true, false, false, false, false, true,  true, true};
// A position the dump does not show: its value is not written.
constexpr std::string_view kHiddenValue = "0xxx  ";

}  // namespace

std::string hexByte(std::uint8_t value) {
  return fmt::format("0x{:02X}", value);
}

bool isShownDumpPosition(std::size_t position) {
  return position < kShownPositions.size() && kShownPositions[position];
}

void decodeDumpRecord(ScrambleBlock record, std::size_t recordIndex, ScrambleMode mode,
                      const ScrambleKeys& keys) {
  if (recordIndex == 0)
    unmaskHeaderBlock(record);
  else
    unscrambleBlock(record, mode, keys);
}

std::string formatDumpLine(std::span<const std::uint8_t, kScrambleBlockSize> decoded) {
  std::string line;
  line.reserve(kDumpLineLength + kDumpLineEnd.size());
  for (std::size_t j = 0; j < kScrambleBlockSize; ++j) {
    if (isShownDumpPosition(j))
      fmt::format_to(std::back_inserter(line), "0x{:02X} ", decoded[j]);
    else
      line += kHiddenValue;
  }
  line += kDumpLineEnd;
  return line;
}

}  // namespace kv

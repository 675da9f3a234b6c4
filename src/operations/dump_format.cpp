#include "operations/dump_format.h"

namespace kv {
namespace {

constexpr std::array<bool, kScrambleBlockSize> kShownPositions{
    true, false, false, true,  true,  false, true, false,
    true, false, false, false, false, true,  true, true};
constexpr std::string_view kHexPrefix = "0x";
constexpr std::string_view kHiddenValue = "xx ";

}  // namespace

char hexDigit(unsigned value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return kDigits[value & 0xF];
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
    line += kHexPrefix;
    if (isShownDumpPosition(j)) {
      line += hexDigit(decoded[j] >> 4);
      line += hexDigit(decoded[j]);
    } else {
      line += kHiddenValue;
    }
    line += ' ';
  }
  line += kDumpLineEnd;
  return line;
}

}  // namespace kv

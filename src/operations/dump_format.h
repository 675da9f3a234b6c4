// How a dumped record becomes a line of "Dump.txt": decoded from the stored
// form, then written as hexadecimal with eight of its sixteen positions
// hidden behind a placeholder.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "image/database_scrambler.h"

namespace kv {

inline constexpr std::size_t kDumpLineLength = 88;  // before its CR LF
inline constexpr std::string_view kDumpLineEnd = "\r\n";

// A byte as Dump.txt writes it: "0x" and two upper-case hexadecimal digits.
std::string hexByte(std::uint8_t value);

// Whether position j of a record is written with its value.
bool isShownDumpPosition(std::size_t position);

// Restores a record in place: record 0 is the stored header block, records 1
// and later stored blocks scrambled in `mode`.
void decodeDumpRecord(ScrambleBlock record, std::size_t recordIndex, ScrambleMode mode,
                      const ScrambleKeys& keys);

// The line for one decoded record, CR LF included.
std::string formatDumpLine(std::span<const std::uint8_t, kScrambleBlockSize> decoded);

}  // namespace kv

// Pieces of a line transcript, to set what went over the line against.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "protocol/protocol.h"

namespace kv::test {

// Concatenates pieces of a line transcript.
inline std::vector<Byte> lineBytes(std::initializer_list<ByteSpan> pieces) {
  std::vector<Byte> all;
  for (const ByteSpan piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

inline std::vector<Byte> frameBytes(Opcode opcode, std::uint32_t argument = 0, Byte checksum = 0) {
  const auto frame = CommandFrame{opcode, argument, checksum}.encode();
  return {frame.begin(), frame.end()};
}

// Whether the tool's bytes on the line end with the exit token.
inline bool endsWithExitToken(const std::vector<Byte>& sent) {
  const ByteSpan exit = token::kExit.bytes();
  return sent.size() >= exit.size() && std::equal(exit.rbegin(), exit.rend(), sent.rbegin());
}

}  // namespace kv::test

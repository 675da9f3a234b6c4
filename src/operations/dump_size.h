// How large a dump can be: the largest database the device takes, in stored
// blocks, and the two records the device sends beside them. No real dump
// announces more, and none lasts longer on the line.
#pragma once

#include <chrono>
#include <cstdint>

#include "image/image_loader.h"
#include "protocol/protocol.h"

namespace kv {

inline constexpr std::int64_t kMaxDatabaseBlocks =
    (kDatabaseSizeLimit - 1 + static_cast<std::int64_t>(kDumpRecordSize) - 1) /
    static_cast<std::int64_t>(kDumpRecordSize);
inline constexpr std::int64_t kMaxDumpRecords = kMaxDatabaseBlocks + 2;

// The longest dump's header and records at the line's rate, rounded up.
inline constexpr std::chrono::milliseconds kLongestDumpLineTime{
    ((kMaxDumpRecords + 1) * static_cast<std::int64_t>(kDumpRecordSize) * kBitsPerByteOnLine *
         1000 +
     kLineBaudRate - 1) /
    kLineBaudRate};

}  // namespace kv

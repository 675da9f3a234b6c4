#include "operations/flash_dump.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "operations/dump_format.h"
#include "operations/operation_texts.h"

namespace kv {
namespace {

constexpr std::size_t kCountBytes = 4;

std::uint32_t recordCountField(ByteSpan header) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < kCountBytes; ++i)
    count |= static_cast<std::uint32_t>(header[i]) << (8 * i);
  return count;
}

std::string incompleteMessage(std::int64_t received, std::int64_t expected) {
  return std::string(text::kDumpIncompletePrefix) + std::to_string(received) +
         std::string(text::kDumpIncompleteMiddle) + std::to_string(expected) +
         std::string(text::kDumpIncompleteSuffix);
}

}  // namespace

bool dumpFlash(UpdaterContext& context, WindowServices& window) {
  DeviceSession session(*context.link, context.buffer, window, context.limits.session);
  if (!session.beginSession()) return false;
  if (!session.sendCommand(opcode::kDumpDatabaseFlash, 0, 0)) return false;
  window.setFieldText(DisplayField::StatusLine, text::kDumpRunning);

  std::ofstream file(context.folder / text::kDumpFileName, std::ios::binary | std::ios::trunc);
  if (!file) {
    window.showOwnedMessage(text::kDumpFileNotCreated, text::kDumpProblemCaption);
    session.endSession();
    return false;
  }

  // The header read lands on what the buffer held, as every read does.
  if (session.readIntoBuffer(kDumpRecordSize) == 0) {
    file.close();
    session.endSession();
    return false;
  }
  TransferBuffer& buffer = session.buffer();
  const std::uint32_t count = recordCountField(buffer);
  const ScrambleMode mode = scrambleModeFor(buffer[kModeByteOffset]);
  const ScrambleKeys keys = scrambleKeysFrom(context.keys);
  // The device sends the header block and the count's blocks after it; the
  // sum wraps in 32 bits and a count that makes it negative means none.
  const auto records = static_cast<std::int32_t>(count + 2u);

  std::int32_t received = 0;
  {
    ProgressScope progress(context.progress, static_cast<std::size_t>(std::max(records, 0)));
    auto lastArrival = std::chrono::steady_clock::now();
    const ScrambleBlock record(buffer.data(), kDumpRecordSize);
    for (std::int32_t r = 0; r < records; ++r) {
      std::fill(record.begin(), record.end(), Byte{0});
      if (session.readIntoBuffer(kDumpRecordSize) == 0) {
        // A lone missing record costs one line; a silent line ends the dump.
        if (context.link->connectionLost() ||
            std::chrono::steady_clock::now() - lastArrival >= context.limits.dumpSilence)
          break;
        continue;
      }
      lastArrival = std::chrono::steady_clock::now();
      ++received;
      decodeDumpRecord(record, static_cast<std::size_t>(r), mode, keys);
      file << formatDumpLine(record);
      progress.advance(static_cast<std::size_t>(r) + 1);
    }
  }
  file.close();
  const bool written = !file.fail();

  if (!written || received < records) {
    session.endSession();
    window.showOwnedMessage(
        written ? incompleteMessage(received, records) : std::string(text::kDumpFileNotWritten),
        text::kDumpProblemCaption);
    return false;
  }
  window.setFieldText(DisplayField::StatusLine, text::kDumpDone);
  session.endSession();
  window.showOwnedMessage(text::kDumpDoneMessage, text::kDumpDoneCaption);
  return true;
}

}  // namespace kv

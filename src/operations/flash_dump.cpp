#include "operations/flash_dump.h"

#include <algorithm>
#include <array>
#include <span>

#include "files/replacing_file.h"
#include "operations/dump_format.h"
#include "operations/dump_size.h"
#include "operations/dump_verify.h"
#include "operations/work_folder.h"
#include "text/messages.h"
#include "text/printable_text.h"
#include "text/system_error.h"
#include "text/utf8_path.h"

namespace kv {
namespace {

constexpr std::size_t kCountBytes = 4;
// Records read at once: 1 KiB, 89 ms on the line, within one read's window.
constexpr std::size_t kDumpRecordsPerRead = 64;

std::uint32_t recordCountField(ByteSpan header) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < kCountBytes; ++i)
    count |= static_cast<std::uint32_t>(header[i]) << (8 * i);
  return count;
}

// The system's own words for why Dump.txt could not be written ("File too
// large", "No space left on device") follow on a line of their own.
std::string notWrittenMessage(const ReplacingFile& file) {
  std::string message(text::kDumpFileNotWritten);
  if (file.error()) message += "\n" + printableText(systemErrorText(file.error()));
  return message;
}

// A finished dump whose file could not be replaced (another program holds
// it, it is read-only) was kept beside it. The system's words follow where
// "read-only" does not already say why.
std::string keptMessage(const ReplacingFile& file, const std::filesystem::path& dumpFile) {
  std::string message =
      text::dumpKept(utf8Of(dumpFile), utf8Of(file.keptAs().filename()), file.targetReadOnly());
  if (!file.targetReadOnly() && file.error())
    message += "\n" + printableText(systemErrorText(file.error()));
  return message;
}

// Where the dump file was to be made, and the system's words for why it could
// not be ("Permission denied", "Is a directory"), each on a line of its own.
std::string notCreatedMessage(const CommandInputs& inputs, const ReplacingFile& file) {
  std::string message = withFolderLine(text::kDumpFileNotCreated, inputs);
  if (file.error()) message += "\n" + printableText(systemErrorText(file.error()));
  return message;
}

// With the folder's CameraDB.sr, where asked for and where there is one.
std::string doneMessage(CommandInputs& inputs, bool compare, const DeviceKeys& keys) {
  std::string message = text::dumpSaved(utf8Of(inputs.dumpFile));
  if (!compare) return message;
  const DumpCheck check = checkDumpAgainstDatabase(inputs, keys);
  if (check.comparison) message += "\n" + matchingBlocksLine(*check.comparison);
  return message;
}

}  // namespace

// Dump.txt is written beside its place and put there when the dump ends:
// whole, or with the lines of a dump the device cut short. A stop or a failed
// write leaves an earlier Dump.txt as it was; a finished dump that can not
// take its place is kept beside it.
CommandOutcome dumpFlash(DeviceLine& line, CommandInputs& inputs, const CommandRequest& request,
                         SessionEvents& events) {
  DeviceSession session = line.sessionFor(events);
  if (!session.beginSession(request.port)) return {session.outcome()};

  // The records are unscrambled with the keys of the device on the line now.
  std::optional<DeviceInfo> device;
  if (!queryDeviceInfo(session, device)) return {session.outcome()};
  if (!device) return {session.finish(Ending::Failed, text::kNoValidDeviceInfo)};
  const auto result = [&device](const Outcome& outcome) { return CommandOutcome{outcome, device}; };

  // The file comes first: a device streaming into nowhere helps nobody.
  ReplacingFile file(inputs.dumpPath());
  if (!file.create())
    return result(
        session.finish(Ending::Failed, notCreatedMessage(inputs, file), text::kDumpProblemCaption));
  if (!session.sendCommand(opcode::kDumpDatabaseFlash, 0, 0)) return result(session.outcome());
  events.show(Shown::Status, text::kDumpRunning);

  // Failures found here end the session cut short, as the device may still
  // be sending records. A device that hung up is gone, however far its dump
  // got.
  const auto fail = [&session, &result](std::string_view message) {
    if (session.link().connectionLost()) return result(session.abandon(text::kDeviceGone));
    return result(session.abandon(message, text::kDumpProblemCaption));
  };
  const auto silence = line.limits.dumpSilence;
  const std::size_t headerBytes = session.gatherReply(kDumpRecordSize, silence).count;
  const std::string stopped = text::dumpStopped(utf8Of(inputs.dumpFile));
  if (session.stopRequested()) return result(session.stopNow(stopped));
  if (headerBytes < kDumpRecordSize) return fail(text::kDumpNoHeader);

  TransferBuffer& buffer = session.buffer();
  const std::uint32_t count = recordCountField(buffer);
  const ScrambleMode mode = scrambleModeFor(buffer[kModeByteOffset]);
  const ScrambleKeys keys = scrambleKeysFrom(device->keys);
  // The device sends the header block and the count's blocks after it; the
  // sum wraps in 32 bits. A count no database can reach is not waited for.
  const std::int64_t records = static_cast<std::int32_t>(count + 2u);
  if (records < 0 || records > kMaxDumpRecords) return fail(text::dumpCountTooLarge(count));

  // Records written, each whole: the file holds exactly this many lines.
  // They are read many at a time, never past the dump's end, which spares the
  // machine a wake-up for every record.
  std::int64_t received = 0;
  {
    TransferScope progress(events, static_cast<std::size_t>(records));
    std::array<Byte, kDumpRecordsPerRead * kDumpRecordSize> chunk;
    while (received < records) {
      if (session.stopRequested()) return result(session.stopNow(stopped));
      const auto wanted =
          static_cast<std::size_t>(std::min<std::int64_t>(records - received, kDumpRecordsPerRead));
      // Records are gathered whole however the line splits them; only a
      // silent line or a vanished device ends the dump early. A record cut
      // short gets no line: its missing bytes would be shown as made-up zeros.
      const std::size_t got =
          session.gatherInto(std::span(chunk).first(wanted * kDumpRecordSize), silence).count /
          kDumpRecordSize;
      for (std::size_t i = 0; i < got; ++i, ++received) {
        const ScrambleBlock record(chunk.data() + i * kDumpRecordSize, kDumpRecordSize);
        decodeDumpRecord(record, static_cast<std::size_t>(received), mode, keys);
        if (!file.write(formatDumpLine(record))) return fail(notWrittenMessage(file));
      }
      progress.advance(static_cast<std::size_t>(received));
      if (got < wanted) break;
    }
  }
  if (session.stopRequested()) return result(session.stopNow(stopped));
  if (!file.commit())
    return fail(file.keptAs().empty() ? notWrittenMessage(file)
                                      : keptMessage(file, inputs.dumpFile));
  if (received < records) return fail(text::dumpIncomplete(received, records));
  events.show(Shown::Status, text::kDumpDone);
  CommandOutcome outcome = result(session.finish());
  // The file is whole and the device done with: the comparison needs no line.
  outcome.message = doneMessage(inputs, request.compareDump, device->keys);
  if (const std::string note = anotherDeviceNote(request.serialShown, *device); !note.empty())
    outcome.message += "\n" + note;
  outcome.caption = text::kDumpDoneCaption;
  return outcome;
}

}  // namespace kv

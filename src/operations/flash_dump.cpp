#include "operations/flash_dump.h"

#include "files/replacing_file.h"
#include "image/image_loader.h"
#include "text/printable_text.h"
#include "protocol/session_texts.h"
#include "operations/dump_format.h"
#include "operations/dump_size.h"
#include "operations/dump_verify.h"
#include "operations/operation_texts.h"
#include "operations/work_folder.h"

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

std::string countMessage(std::uint32_t count) {
  return std::string(text::kDumpCountPrefix) + std::to_string(count) +
         std::string(text::kDumpCountSuffix);
}

std::string stoppedMessage(const std::filesystem::path& dumpFile) {
  return std::string(text::kDumpStoppedPrefix) + dumpFile.string() +
         std::string(text::kDumpStoppedSuffix);
}

// The system's own words for why Dump.txt could not be written ("File too
// large", "No space left on device") follow on a line of their own.
std::string notWrittenMessage(const ReplacingFile& file) {
  std::string message(text::kDumpFileNotWritten);
  if (file.error()) message += "\n" + printableText(file.error().message());
  return message;
}

// Where the dump file was to be made, and the system's words for why it could
// not be ("Permission denied", "Is a directory"), each on a line of its own.
std::string notCreatedMessage(const UpdaterContext& context, const ReplacingFile& file) {
  std::string message = withFolderLine(text::kDumpFileNotCreated, context);
  if (file.error()) message += "\n" + printableText(file.error().message());
  return message;
}

// With the folder's CameraDB.sr, where asked for and where there is one.
std::string doneMessage(UpdaterContext& context) {
  std::string message(text::kDumpDoneMessage);
  if (context.dumpFile != text::kDumpFileName)
    message.replace(message.find(text::kDumpDoneFileName), text::kDumpDoneFileName.size(),
                    context.dumpFile.string());
  if (!context.dumpMatchLine || !loadDatabaseImage(context.image, context.folder).ok)
    return message;
  const auto comparison = compareDumpWithDatabase(context.image.contents(), context.dumpPath(),
                                                  scrambleKeysFrom(context.keys));
  if (comparison) message += "\n" + matchingBlocksLine(*comparison);
  return message;
}

}  // namespace

// Dump.txt is written beside its place and put there when the dump ends:
// whole, or with the lines of a dump the device cut short. A stop or a failed
// write leaves an earlier Dump.txt as it was.
bool dumpFlash(UpdaterContext& context, WindowServices& window) {
  DeviceSession session = context.sessionFor(window);
  if (!session.beginSession()) return false;

  // The file comes first: a device streaming into nowhere helps nobody.
  ReplacingFile file(context.dumpPath());
  if (!file.create()) {
    window.showOwnedMessage(notCreatedMessage(context, file), text::kDumpProblemCaption);
    session.endSession();
    return false;
  }
  if (!session.sendCommand(opcode::kDumpDatabaseFlash, 0, 0)) return false;
  window.setFieldText(DisplayField::StatusLine, text::kDumpRunning);

  // Failures found here end the session before the box, as an incomplete dump
  // does; the device may still be sending records.
  const auto fail = [&session, &window](std::string_view message) {
    session.endSessionCutShort();
    window.showOwnedMessage(message, text::kDumpProblemCaption);
    return false;
  };
  // A device that hung up is gone, however far its dump got.
  const auto failOrGone = [&session, &fail](std::string_view message) {
    return session.link().connectionLost() ? session.abandon(text::kDeviceGone) : fail(message);
  };
  const auto silence = context.limits.dumpSilence;
  const std::size_t headerBytes = session.gatherReply(kDumpRecordSize, silence).count;
  const std::string stopped = stoppedMessage(context.dumpFile);
  if (session.stopRequested()) return session.stopNow(stopped);
  if (headerBytes < kDumpRecordSize) return failOrGone(text::kDumpNoHeader);

  TransferBuffer& buffer = session.buffer();
  const std::uint32_t count = recordCountField(buffer);
  const ScrambleMode mode = scrambleModeFor(buffer[kModeByteOffset]);
  const ScrambleKeys keys = scrambleKeysFrom(context.keys);
  // The device sends the header block and the count's blocks after it; the
  // sum wraps in 32 bits. A count no database can reach is not waited for.
  const std::int64_t records = static_cast<std::int32_t>(count + 2u);
  if (records < 0 || records > kMaxDumpRecords) return fail(countMessage(count));

  // Records written, each whole: the file holds exactly this many lines.
  std::int64_t received = 0;
  {
    ProgressScope progress(context.progress, static_cast<std::size_t>(records));
    const ScrambleBlock record(buffer.data(), kDumpRecordSize);
    for (std::int64_t r = 0; r < records; ++r) {
      if (session.stopRequested()) return session.stopNow(stopped);
      // A record is gathered whole however the line splits it; only a silent
      // line or a vanished device ends the dump early. A record cut short
      // gets no line: its missing bytes would be shown as made-up zeros.
      if (session.gatherReply(kDumpRecordSize, silence).count < kDumpRecordSize) break;
      decodeDumpRecord(record, static_cast<std::size_t>(r), mode, keys);
      if (!file.write(formatDumpLine(record))) return fail(notWrittenMessage(file));
      ++received;
      progress.advance(static_cast<std::size_t>(received));
    }
  }
  if (session.stopRequested()) return session.stopNow(stopped);
  if (!file.commit()) return fail(notWrittenMessage(file));
  if (received < records) return failOrGone(incompleteMessage(received, records));
  window.setFieldText(DisplayField::StatusLine, text::kDumpDone);
  session.endSession();
  window.showOwnedMessage(doneMessage(context), text::kDumpDoneCaption);
  return true;
}

}  // namespace kv

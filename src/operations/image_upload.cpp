#include "operations/image_upload.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "image/database_scrambler.h"
#include "serial/link_timing.h"
#include "text/messages.h"

namespace kv {
namespace {

// The device erases its flash while the first blocks arrive.
constexpr std::size_t kEraseBlocks = 2;
// Blocks written at once: 1 KiB, 89 ms on the line. Well inside the line time
// that may wait in the port, so the page count still follows what the device
// has taken.
constexpr std::size_t kBlocksPerWrite = 16;
static_assert(kByteLineTime * kBlocksPerWrite * kUploadBlockSize <
                  LinkTimeouts{}.maxAheadOfLine / 2,
              "a group of blocks must not outrun what the port may hold");

std::string blockStatus(std::size_t block) {
  return block < kEraseBlocks ? std::string(text::kEraseFlash) : text::pageSent(block);
}

}  // namespace

CommandOutcome uploadImage(DeviceLine& line, UpdateImage& image, ImageKind kind,
                           const CommandRequest& request, SessionEvents& events) {
  DeviceSession session = line.sessionFor(events);
  if (!session.beginSession(request.port)) return {session.outcome()};

  // The keys come from the device on the line now, never from an earlier
  // session: another device may have taken the port since.
  std::optional<DeviceInfo> device;
  std::string note;
  if (kind == ImageKind::Database) {
    if (!queryDeviceInfo(session, device)) return {session.outcome()};
    if (!device) return {session.finish(Ending::Failed, text::kNoValidDeviceInfo)};
    note = anotherDeviceNote(request.serialShown, *device);
    scrambleDatabaseImage(image, device->keys);
  }
  const Opcode begin =
      kind == ImageKind::Database ? opcode::kBeginDatabaseUpload : opcode::kBeginWaveUpload;
  if (!session.sendCommand(begin, static_cast<std::uint32_t>(image.size), image.checksum))
    return {session.outcome(), device};

  // Blocks go out back to back: the device takes them at the line's pace and
  // acknowledges none. They are written a group at a time, which spares the
  // machine a write and a wake-up for every block; the status line still
  // counts each whole block. A stop comes between groups and sends no exit
  // token: the device would take it as image data.
  const ByteSpan contents = image.contents();
  const std::size_t blocks = (contents.size() + kUploadBlockSize - 1) / kUploadBlockSize;
  {
    TransferScope progress(events, blocks);
    for (std::size_t first = 0; first < blocks; first += kBlocksPerWrite) {
      if (session.stopRequested())
        return {session.stopNow(kind == ImageKind::Database ? text::kDatabaseUploadStopped
                                                            : text::kWaveUploadStopped,
                                false),
                device};
      const std::size_t end = std::min(blocks, first + kBlocksPerWrite);
      const std::size_t offset = first * kUploadBlockSize;
      const std::size_t endOffset = std::min(contents.size(), end * kUploadBlockSize);
      if (!session.sendImageBytes(contents.subspan(offset, endOffset - offset)))
        return {session.outcome(), device};
      for (std::size_t block = first; block < end; ++block)
        if ((block + 1) * kUploadBlockSize <= contents.size())
          events.show(Shown::Status, blockStatus(block));
      progress.advance(end);
    }
  }

  // The verdict: a checksum error reported anywhere before the done token.
  if (!session.waitForToken()) return {session.outcome(), device};
  const bool checksumBad = session.checksumBadSeen();

  // A device that reported a bad checksum is refreshed as any other; the
  // user learns of the bad upload even when that refresh fails.
  std::optional<DeviceInfo> refreshed;
  const bool answered = queryDeviceInfo(session, refreshed);
  if (refreshed) device = refreshed;
  // Where the refresh failed the session is already over; the verdict is
  // still what the user must hear.
  if (checksumBad) return {session.finish(Ending::Failed, text::kChecksumError), device};
  if (!answered) return {session.outcome(), device};
  CommandOutcome outcome{session.finish(Ending::Succeeded, note), device};
  events.show(Shown::Status,
              kind == ImageKind::Database ? text::kDatabaseUpdated : text::kWavesUpdated);
  return outcome;
}

}  // namespace kv

/*
 * Dispatches each command to its routine: opening the port and the wave test run a whole session
 * here, the two updates load and check a file before uploading it, and the dump has its own
 * routine. Every routine returns a CommandOutcome, and a failed session step returns the session's
 * outcome at once, so later steps never run on a failed session. stopQuestion picks the warning
 * shown before a stop.
 */
#include "operations/commands.h"

#include "image/database_scrambler.h"
#include "image/image_loader.h"
#include "operations/flash_dump.h"
#include "operations/image_upload.h"
#include "operations/work_folder.h"
#include "text/messages.h"

namespace kv {
namespace {

// An empty or cut-off file (a failed download, say), or one of its header
// block alone, would replace the device's database with nothing; it is
// refused before the port opens. Empty when the file holds data beyond its
// header.
std::string_view databaseShortfall(const UpdateImage& image) {
  static_assert(kScrambleBlockSize == 16, "the refusals' texts name the header's size");
  const auto header = static_cast<std::int32_t>(kScrambleBlockSize);
  // For example, a 10-byte file is too short, a 16-byte file is its header alone, and a 17-byte
  // file passes.
  if (image.size < header) return text::kDatabaseTooShort;
  if (image.size == header) return text::kDatabaseHeaderOnly;
  return {};
}

CommandOutcome refused(std::string message) {
  CommandOutcome outcome;
  outcome.ending = Ending::Failed;
  outcome.message = std::move(message);
  return outcome;
}

CommandOutcome openComPort(DeviceLine& line, const PortName& port, SessionEvents& events) {
  DeviceSession session = line.sessionFor(events);
  if (!session.beginSession(port)) return {session.outcome()};
  std::optional<DeviceInfo> device;
  if (!queryDeviceInfo(session, device)) return {session.outcome()};
  // The device record goes out together with whatever finish() reports.
  return {session.finish(), device};
}

CommandOutcome testWave(DeviceLine& line, const PortName& port, SessionEvents& events) {
  DeviceSession session = line.sessionFor(events);
  if (!session.beginSession(port)) return {session.outcome()};
  if (!session.sendCommand(opcode::kTestWave, 0, 0)) return {session.outcome()};
  events.show(Shown::Status, text::kTestWaveRunning);
  // The wave test waits with its own limit from line.limits, not the limit of other token waits.
  if (!session.waitForToken(line.limits.session.waveTest)) return {session.outcome()};
  events.show(Shown::Status, text::kTestWaveOver);
  return {session.finish()};
}

// Load, show the size, upload.
CommandOutcome updateImage(DeviceLine& line, CommandInputs& inputs, const CommandRequest& request,
                           SessionEvents& events, ImageKind kind) {
  const ImageLoadResult loaded = kind == ImageKind::Database
                                     ? loadDatabaseImage(inputs.image, inputs.folder)
                                     : loadWaveImage(inputs.image, inputs.folder);
  // Load failures are refused before any port is opened.
  if (!loaded.ok) return refused(withFolderLine(loaded.message, inputs));
  // The size is shown before the database check, so a refused file's size is still shown.
  events.show(Shown::DataSize, std::to_string(inputs.image.size));
  if (kind == ImageKind::Database) {
    if (const std::string_view shortfall = databaseShortfall(inputs.image); !shortfall.empty())
      return refused(withFolderLine(shortfall, inputs));
  }
  return uploadImage(line, inputs.image, kind, request, events);
}

}  // namespace

CommandOutcome runCommand(DeviceLine& line, CommandInputs& inputs, const CommandRequest& request,
                          SessionEvents& events) {
  switch (request.command) {
    case Command::OpenComPort:
      return openComPort(line, request.port, events);
    case Command::TestWave:
      return testWave(line, request.port, events);
    case Command::UpdateDatabase:
      return updateImage(line, inputs, request, events, ImageKind::Database);
    case Command::UpdateWave:
      return updateImage(line, inputs, request, events, ImageKind::Wave);
    case Command::DumpDatabase:
      return dumpFlash(line, inputs, request, events);
  }
  // Reached only when the command holds a value that no case names; the outcome fails with an
  // empty message.
  return refused({});
}

// The two updates warn of a partly written database or wave set; the other commands warn only of
// leaving update mode.
std::string_view stopQuestion(Command command) {
  switch (command) {
    case Command::UpdateDatabase:
      return text::kStopLeavesDatabaseIncomplete;
    case Command::UpdateWave:
      return text::kStopLeavesWavesIncomplete;
    case Command::OpenComPort:
    case Command::TestWave:
    case Command::DumpDatabase:
      return text::kStopLeavesUpdateMode;
  }
  return text::kStopLeavesUpdateMode;
}

}  // namespace kv

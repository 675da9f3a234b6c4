#include "operations/commands.h"

#include "image/database_scrambler.h"
#include "image/image_loader.h"
#include "operations/device_info.h"
#include "operations/flash_dump.h"
#include "operations/image_upload.h"
#include "operations/operation_texts.h"
#include "operations/work_folder.h"

namespace kv {
namespace {

// Commands reach the window the way every operation does: by its caption.
WindowServices* mainWindow(const UpdaterContext& context) {
  return context.windows.find(kMainWindowCaption);
}

// The database upload and the dump scramble and unscramble with the device's
// keys; until a valid record of this run has given them, nothing is sent. The
// port list and "Open COM Port" come back, so that the user can open again.
bool keysKnownOrTell(const UpdaterContext& context, WindowServices& window) {
  if (context.keysFromDevice) return true;
  window.showMessage(text::kKeysUnknown);
  window.enableControl(control::kPortList, true);
  window.enableControl(control::kOpenPortButton, true);
  return false;
}

// An empty or cut-off file (a failed download, say) would replace the
// device's database with nothing; it is refused before the port opens.
bool holdsDatabaseHeader(const UpdateImage& image) {
  static_assert(kScrambleBlockSize == 16, "the refusal's text names the header's size");
  return image.size >= static_cast<std::int32_t>(kScrambleBlockSize);
}

}  // namespace

bool runOpenComPort(UpdaterContext& context) {
  WindowServices* window = mainWindow(context);
  if (!window) return false;
  DeviceSession session = context.sessionFor(*window);
  if (!session.beginSession()) return false;
  if (!queryDeviceInfo(session, context.keys, context.keysFromDevice)) return false;
  session.endSession();
  return true;
}

bool runTestWave(UpdaterContext& context) {
  WindowServices* window = mainWindow(context);
  if (!window) return false;
  DeviceSession session = context.sessionFor(*window);
  if (!session.beginSession()) return false;
  if (!session.sendCommand(opcode::kTestWave, 0, 0)) return false;
  window->setFieldText(DisplayField::StatusLine, text::kTestWaveRunning);
  if (!session.waitForToken(context.limits.session.waveTest)) return false;
  window->setFieldText(DisplayField::StatusLine, text::kTestWaveOver);
  session.endSession();
  return true;
}

// Load, show the size, upload, and on success say so.
bool runImageUpdate(UpdaterContext& context, ImageKind kind) {
  WindowServices* window = mainWindow(context);
  if (!window) return false;
  if (kind == ImageKind::Database && !keysKnownOrTell(context, *window)) return false;
  const ImageLoadResult loaded = kind == ImageKind::Database
                                     ? loadDatabaseImage(context.image, context.folder)
                                     : loadWaveImage(context.image, context.folder);
  if (!loaded.ok) {
    window->showMessage(withFolderLine(loaded.message, context));
    return false;
  }
  window->setFieldText(DisplayField::DataSizeField, std::to_string(context.image.size));
  if (kind == ImageKind::Database && !holdsDatabaseHeader(context.image)) {
    window->showMessage(withFolderLine(text::kDatabaseTooShort, context));
    return false;
  }
  if (!uploadImage(context, *window, kind)) return false;
  window->setFieldText(DisplayField::StatusLine,
                       kind == ImageKind::Database ? text::kDatabaseUpdated : text::kWavesUpdated);
  return true;
}

bool runUpdateDatabase(UpdaterContext& context) {
  return runImageUpdate(context, ImageKind::Database);
}

bool runUpdateWave(UpdaterContext& context) {
  return runImageUpdate(context, ImageKind::Wave);
}

bool runDumpDatabase(UpdaterContext& context) {
  WindowServices* window = mainWindow(context);
  return window && keysKnownOrTell(context, *window) && dumpFlash(context, *window);
}

bool runCommand(UpdaterContext& context, Command command) {
  switch (command) {
    case Command::OpenComPort:
      return runOpenComPort(context);
    case Command::TestWave:
      return runTestWave(context);
    case Command::UpdateDatabase:
      return runUpdateDatabase(context);
    case Command::UpdateWave:
      return runUpdateWave(context);
    case Command::DumpDatabase:
      return runDumpDatabase(context);
  }
  return false;
}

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

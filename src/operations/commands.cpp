#include "operations/commands.h"

#include "operations/device_info.h"
#include "operations/operation_texts.h"

namespace kv {
namespace {

// Commands reach the window the way every operation does: by its caption.
WindowServices* mainWindow(const UpdaterContext& context) {
  return context.windows.find(kMainWindowCaption);
}

DeviceSession sessionFor(UpdaterContext& context, WindowServices& window) {
  return DeviceSession(*context.link, context.buffer, window, context.limits.session);
}

}  // namespace

bool runOpenComPort(UpdaterContext& context) {
  WindowServices* window = mainWindow(context);
  if (!window) return false;
  DeviceSession session = sessionFor(context, *window);
  if (!session.beginSession()) return false;
  if (!queryDeviceInfo(session, context.keys)) return false;
  session.endSession();
  return true;
}

bool runTestWave(UpdaterContext& context) {
  WindowServices* window = mainWindow(context);
  if (!window) return false;
  DeviceSession session = sessionFor(context, *window);
  if (!session.beginSession()) return false;
  if (!session.sendCommand(opcode::kTestWave, 0, 0)) return false;
  window->setFieldText(DisplayField::StatusLine, text::kTestWaveRunning);
  if (!session.waitForToken()) return false;
  window->setFieldText(DisplayField::StatusLine, text::kTestWaveOver);
  session.endSession();
  return true;
}

bool runCommand(UpdaterContext& context, Command command) {
  switch (command) {
    case Command::OpenComPort: return runOpenComPort(context);
    case Command::TestWave: return runTestWave(context);
    case Command::UpdateDatabase:
    case Command::UpdateWave:
    case Command::DumpDatabase: return false;
  }
  return false;
}

}  // namespace kv

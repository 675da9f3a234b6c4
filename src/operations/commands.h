// What each button of the main window does. Every command that talks to the
// device is one session; each returns true when it succeeded, false when it
// failed (the user has been told why).
#pragma once

#include <string_view>

#include "operations/updater_context.h"

namespace kv {

enum class Command { OpenComPort, TestWave, UpdateDatabase, UpdateWave, DumpDatabase };

bool runCommand(UpdaterContext& context, Command command);

// What a window asks before it stops `command`: what the stop leaves behind.
std::string_view stopQuestion(Command command);

bool runOpenComPort(UpdaterContext& context);
bool runTestWave(UpdaterContext& context);
bool runUpdateDatabase(UpdaterContext& context);
bool runUpdateWave(UpdaterContext& context);
bool runDumpDatabase(UpdaterContext& context);

}  // namespace kv

// Reading the database back out of the device's flash into "Dump.txt", one
// decoded line per stored block, for comparison with the database file.
#pragma once

#include "operations/updater_context.h"

namespace kv {

// True when every record the device announced arrived and was written.
[[nodiscard]] bool dumpFlash(UpdaterContext& context, WindowServices& window);

}  // namespace kv

// Reading the database back out of the device's flash into "Dump.txt", one
// decoded line per stored block, for comparison with the database file.
#pragma once

#include "operations/commands.h"

namespace kv {

// Succeeds when every record the device announced arrived and was written.
// The records are decoded with the keys of the record read in this session.
CommandOutcome dumpFlash(DeviceLine& line, CommandInputs& inputs, const CommandRequest& request,
                         SessionEvents& events);

}  // namespace kv

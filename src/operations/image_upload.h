// Sending a loaded update image to the device inside one session: for a
// database, the device's own record first (its keys scramble the image), then
// the begin command with length and checksum, the image in 64-byte blocks,
// the device's verdict, and the refreshed device information.
#pragma once

#include "operations/commands.h"

namespace kv {

enum class ImageKind { Database, Wave };

// Succeeds when the device finished without reporting a checksum error. A
// database image is scrambled in place with the keys of the record read in
// this session; without a valid record nothing of it is sent.
CommandOutcome uploadImage(DeviceLine& line, UpdateImage& image, ImageKind kind,
                           const CommandRequest& request, SessionEvents& events);

}  // namespace kv

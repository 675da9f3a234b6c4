// Sending a loaded update image to the device inside one session: the begin
// command with length and checksum, the image in 64-byte blocks, the device's
// verdict, and the refreshed device information.
#pragma once

#include "operations/updater_context.h"

namespace kv {

enum class ImageKind { Database, Wave };

// True when the session opened and the device finished without reporting a
// checksum error. The database image is scrambled with the device keys first.
[[nodiscard]] bool uploadImage(UpdaterContext& context, WindowServices& window, ImageKind kind);

}  // namespace kv

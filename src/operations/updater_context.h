// The process-wide records every command works on, owned by the application
// for its whole life: the port, the transfer buffer, the upload image, the
// device keys, and the directory through which commands find the window.
#pragma once

#include <filesystem>
#include <memory>

#include "image/device_keys.h"
#include "image/update_image.h"
#include "protocol/device_session.h"
#include "serial/serial_link.h"
#include "operations/dump_size.h"
#include "operations/operation_texts.h"
#include "operations/transfer_progress.h"
#include "ports/port_diagnosis.h"
#include "process/stop_request.h"
#include "window/window_directory.h"

namespace kv {

struct OperationLimits {
  // An earlier dump that the device is still sending is waited out for as
  // long as the longest dump takes.
  SessionLimits session{.earlierDump = kLongestDumpLineTime};
  // A dump stops waiting for records once the line has been silent this long.
  std::chrono::milliseconds dumpSilence{2000};
};

struct UpdaterContext {
  // The link may be given later, for one that needs the context's stop request.
  explicit UpdaterContext(std::unique_ptr<SerialLink> serialLink = nullptr)
      : link(std::move(serialLink)) {}

  std::unique_ptr<SerialLink> link;
  TransferBuffer buffer{};
  UpdateImage image;
  DeviceKeys keys;
  // Whether `keys` came from the device in this run. Until then the initial
  // keys would scramble a database the device cannot read.
  bool keysFromDevice = false;
  WindowDirectory windows;
  OperationLimits limits;
  // Where the input files are read and the dump is written; empty means the
  // current directory.
  std::filesystem::path folder;
  // Whether messages about the folder's files name it. A page has no folder
  // of the user's: its files were picked one by one.
  bool folderInMessages = true;
  // The dump's file in `folder`. Each of several ports run at once is given
  // its own, so that no two runs write, or compare, one file.
  std::filesystem::path dumpFile{text::kDumpFileName};
  // Whether a finished dump's box also says how the dump compares with the
  // folder's CameraDB.sr, as the windows' box does; the command line has
  // verify-db for that.
  bool dumpMatchLine = false;
  // Told of each block or record moved; none by default.
  TransferProgress* progress = nullptr;
  // Set from a signal handler or by the window; commands stop at their next
  // safe point.
  StopRequest stop;

  std::filesystem::path dumpPath() const { return folder / dumpFile; }

  // A session over this context's link and buffer, telling `window`.
  DeviceSession sessionFor(WindowServices& window) {
    return DeviceSession(
        *link, buffer, window, limits.session, &stop,
        [](const OpenFailure& failure) { return diagnoseOpenFailure(failure).advice; });
  }
};

}  // namespace kv

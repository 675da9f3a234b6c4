// Time limits of the serial link.
#pragma once

#include <chrono>

namespace kv {

struct LinkTimeouts {
  // A read returns at the latest this long after it began.
  std::chrono::milliseconds readWindow{100};
  // A write that makes no progress for this long gives up: the device is gone
  // or the line is jammed. Closing waits as long for our bytes to leave.
  std::chrono::milliseconds writeStallLimit{3000};
  // A Bluetooth (RFCOMM) port brings its radio link up while it is opened;
  // the open waits this long for the device to answer the connection.
  std::chrono::milliseconds connectLimit{15000};
  // A port's buffer lets a writer run far ahead of the line (a pseudo-terminal
  // takes 64 KiB at once), and progress counted from bytes written would run
  // ahead of what the device has. Writes are held back so that no more than
  // this much line time waits in the port: enough to ride out a busy
  // machine's late wake-ups, little enough that progress is honest. Zero lets
  // them run ahead.
  std::chrono::milliseconds maxAheadOfLine{200};
};

}  // namespace kv

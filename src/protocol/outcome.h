// How a command ended, handed to the front end once the command is over: the
// exit token has gone out where the line took it, and the port is closed.
// Only then is the user told, so that nobody unplugs a device that is still
// in update mode because a message was up.
#pragma once

#include <string>

namespace kv {

enum class Ending { Succeeded, Failed, Stopped };

// What the device was left in.
enum class DeviceLeft {
  // The port did not open, or a stop came first: nothing was sent.
  Untouched,
  // The exit token went out (also to a device that never answered the entry).
  OutOfUpdateMode,
  // An upload stopped part-way: no exit token, as the device would take it
  // for image data; it holds part of the image until the next update.
  HoldingPartOfImage,
  // The line took no more bytes: the device went, or its port failed.
  Unreachable,
};

struct Outcome {
  Ending ending = Ending::Succeeded;
  // What to tell the user once it is over; empty when the status line said it all.
  std::string message;
  // Empty for the plain box with the application's caption; else the box of
  // the main window with this caption.
  std::string caption;
  DeviceLeft left = DeviceLeft::Untouched;
  // The port would not open or the device went away: a port is to be chosen
  // again before the next command.
  bool portLost = false;

  bool succeeded() const { return ending == Ending::Succeeded; }
  bool stopped() const { return ending == Ending::Stopped; }
};

}  // namespace kv

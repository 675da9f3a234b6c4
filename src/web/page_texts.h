// Texts of the page's own, where it says something the windows do not.
#pragma once

#include <string>
#include <string_view>

#include "operations/operation_texts.h"

namespace kv::web {

// A window's dump is on the disk once its box comes; the page's is not until
// the user saves it.
inline std::string dumpReadyMessage() {
  return std::string(text::kDumpFileName) +
         " is read and ready: save it with its link under the window.";
}

// The second line under "Can not Open Bluetooth serial port" (or the USB
// port's name): the browser says less than the system, so these say what it
// does tell. Another tab, or a program of the system's, has the port open.
inline constexpr std::string_view kPortHeldElsewhere =
    "Port is in use by another tab or program,close it and try again.";
// The open did not settle within the connect limit.
inline constexpr std::string_view kPortDidNotAnswer =
    "Device did not answer,please check that it is switched on and in reach and try again.";
inline constexpr std::string_view kPortNotUsable =
    "Port can not be used,please check the device and try again.";

// The browser's chooser closed without a port: cancelled, or it had none to
// offer. The page then also offers a chooser of every serial port, for an
// adaptor the first one leaves out.
inline constexpr std::string_view kNoPortChosen =
    "No port was chosen,if the device was not offered, pair it in the system's Bluetooth "
    "settings or plug in its USB serial cable, then press Open COM Port again, or look for it "
    "under Show all serial ports.";

// A browser closes only a tab its script opened: EXIT on an idle page says
// what the windows' EXIT would have done.
inline constexpr std::string_view kPageCanBeClosed =
    "Nothing is running and no port is open: close the tab to leave the page.";

}  // namespace kv::web

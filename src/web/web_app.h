// The page's side of the core: the window's controller over the Web Serial
// line, the files the user chose and the page's one port, drawn by the
// page's script. The script calls the entry points in web_exports.cpp.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "operations/command_inputs.h"
#include "operations/device_line.h"
#include "web/chosen_port.h"
#include "web/page_view.h"
#include "window/window_controller.h"

namespace kv::web {

// Where the page puts the files the user chose, and where Dump.txt is written:
// a folder of the browser's in-memory file system.
inline constexpr std::string_view kInputFolder = "/input";

// The name a chosen file goes into the folder under: CameraDB.sr or a wave
// file's, matched as Windows matches names (CAMERADB.SR is CameraDB.sr),
// where the files' folder usually comes from. Empty for any other file.
std::string_view inputFileName(std::string_view chosen);

class WebApp final : private CommandRunner {
 public:
  WebApp();
  ~WebApp() override;
  WebApp(const WebApp&) = delete;
  WebApp& operator=(const WebApp&) = delete;

  // Shows the window on the page, once the script has built the page;
  // `serialReachable` is false in a browser without Web Serial.
  void attach(bool serialReachable);
  // The port the browser's chooser gave becomes the list's one row.
  void choosePort(std::string label);
  // The chooser was closed without a port.
  void noPortChosen();
  WindowController& controller() { return controller_; }

 private:
  // The page has one thread: a command runs on it to its end, the core
  // suspended (Asyncify) while it waits on the port, the page running on.
  void run(std::function<CommandOutcome()> work,
           std::function<void(CommandOutcome)> ended) override;
  void offerDump(const CommandOutcome& outcome);

  DeviceLine line_;
  CommandInputs inputs_;
  ChosenPort port_;
  PageView view_;
  WindowController controller_;
};

}  // namespace kv::web

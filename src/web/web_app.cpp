#include "web/web_app.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>

#include "image/image_loader.h"
#include "operations/dump_verify.h"
#include "text/messages.h"
#include "web/serial_link_web.h"

namespace kv::web {

// The page has no folder of the user's: each file was picked on its own.
WebApp::WebApp()
    : inputs_{.folder = std::filesystem::path(kInputFolder), .folderInMessages = false},
      // Its dump box is the windows' box without the comparison: the page
      // shows the whole comparison beside the dump's download instead.
      controller_(line_, inputs_, port_, *this, WindowOptions{.compareDump = false}) {
  // The link waits on the line's stop request while a port opens.
  line_.link = std::make_unique<WebSerialLink>(LinkTimeouts{}, &line_.stop);
  line_.openFailureAdvice = &WebSerialLink::openFailureAdvice;
  std::filesystem::create_directories(inputs_.folder);
}

WebApp::~WebApp() {
  controller_.detach();
}

void WebApp::attach(bool serialReachable) {
  if (!serialReachable) view_.holdPortsClosed();
  controller_.attach(view_);
}

void WebApp::choosePort(std::string label) {
  port_.choose(std::move(label));
}

void WebApp::noPortChosen() {
  view_.tell(text::kNoPortChosen);
}

std::string_view inputFileName(std::string_view chosen) {
  const auto sameName = [chosen](std::string_view name) {
    return std::equal(name.begin(), name.end(), chosen.begin(), chosen.end(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) ==
             std::tolower(static_cast<unsigned char>(b));
    });
  };
  if (sameName(kDatabaseFileName)) return kDatabaseFileName;
  for (const std::string_view name : kWaveFileNames)
    if (sameName(name)) return name;
  return {};
}

void WebApp::run(std::function<CommandOutcome()> work, std::function<void(CommandOutcome)> ended) {
  const std::optional<Command> command = controller_.running();
  CommandOutcome outcome = work();
  // Offered before the window says the command has ended, so that it is
  // there by the time the dump's box is, which says it waits to be saved.
  if (command == Command::DumpDatabase && outcome.succeeded()) {
    offerDump(outcome);
    outcome.message = std::string(text::kDumpReady);
  }
  ended(std::move(outcome));
}

// Compared with the keys the dump decoded with: its own session's record.
void WebApp::offerDump(const CommandOutcome& outcome) {
  std::string verdict;
  if (outcome.device) {
    const DumpCheck check = checkDumpAgainstDatabase(inputs_, outcome.device->keys);
    if (check.comparison) verdict = describeComparison(*check.comparison);
  }
  view_.offerDump(verdict);
}

}  // namespace kv::web

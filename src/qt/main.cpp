#include <QtGlobal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "process/standard_descriptors.h"
#include "qt/updater_app.h"
#include "text/messages.h"
#include "window/command_line_answer.h"

namespace {

// What the platform plugin reported while the application started.
std::string startupReport;

// Qt ends the program when it finds no display it can use; say why in one
// line instead of aborting with the platform plugin's report.
void explainMissingDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    startupReport += message.toStdString() + "\n";
    return;
  }
  std::cerr << kv::text::kNoDisplay << std::endl;
  std::_Exit(EXIT_FAILURE);
}

bool hasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  kv::keepStandardDescriptorsOpen();
  if (const auto answer = kv::commandLineAnswer(std::vector<std::string>(argv + 1, argv + argc))) {
    (answer->exitStatus == EXIT_SUCCESS ? std::cout : std::cerr) << answer->text << std::flush;
    return answer->exitStatus;
  }
  if (!hasDisplay()) {
    std::cerr << kv::text::kNoDisplay << std::endl;
    return EXIT_FAILURE;
  }
  const QtMessageHandler previous = qInstallMessageHandler(explainMissingDisplay);
  kv::ui::UpdaterApp app(argc, argv);
  qInstallMessageHandler(previous);
  std::cerr << startupReport;
  return app.run();
}

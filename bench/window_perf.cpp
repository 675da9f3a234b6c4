// kvupdate-window-perf PORT: the database update through the window, for
// kvupdate-perf to set against the command line. It does what a user does
// (Open COM Port, then Update Camera Database, in the current folder) on
// Qt's offscreen platform, answers every box at once, and exits 0 when both
// commands succeeded.
#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "ports/platform_link.h"
#include "ports/port_names.h"
#include "qt/main_window.h"
#include "qt/message_box_responder.h"
#include "res/control_ids.h"
#include "window/threaded_runner.h"

namespace {

class AcknowledgingResponder final : public kv::ui::MessageBoxResponder {
 public:
  void respond(QMessageBox&) override {}
};

// The port named on the command line, the list's one row.
class NamedPortOnly final : public kv::PortCatalog {
 public:
  explicit NamedPortOnly(std::string device) : device_(std::move(device)) {}
  std::vector<std::string> rows() const override { return {device_}; }
  int initialRow() const override { return 0; }
  kv::PortName port(int) const override { return kv::devicePort(device_); }
  std::vector<std::string> tips() const override { return {std::string()}; }

 private:
  std::string device_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);

  kv::DeviceLine line;
  line.link = kv::makePortLink(&line.stop);
  // No folder remembered: the window works in the current folder.
  kv::CommandInputs inputs;
  NamedPortOnly ports(argv[1]);
  kv::ThreadedRunner runner([](std::function<void()> ended) {
    QMetaObject::invokeMethod(qApp, std::move(ended), Qt::QueuedConnection);
  });
  kv::WindowController controller(line, inputs, ports, runner);
  AcknowledgingResponder responder;
  kv::ui::MainWindow window(controller, responder);
  window.show();
  QObject::connect(&window, &kv::ui::MainWindow::commandFinished,
                   [&](kv::Command command, bool succeeded) {
                     if (succeeded && command == kv::Command::OpenComPort) {
                       controller.press(kv::control::kUpdateDatabaseButton);
                       return;
                     }
                     application.exit(succeeded ? 0 : 1);
                   });
  controller.press(kv::control::kOpenPortButton);
  return application.exec();
}

// kvupdate-window-perf PORT: the database update through the window, for
// kvupdate-perf to set against the command line. It does what a user does
// (Open COM Port, then Update Camera Database, in the current folder) on
// Qt's offscreen platform, answers every box at once, and exits 0 when both
// commands succeeded.
#include <QApplication>
#include <memory>

#include "serial/serial_link_posix.h"
#include "qt/main_window.h"
#include "qt/message_box_responder.h"

namespace {

class AcknowledgingResponder final : public kv::ui::MessageBoxResponder {
 public:
  void respond(QMessageBox&) override {}
};

// Nothing remembered: the window works in the current folder.
class CurrentFolderOnly final : public kv::FolderStore {
 public:
  std::optional<std::filesystem::path> load() const override { return std::nullopt; }
  void save(const std::filesystem::path&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path port = argv[1];
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);

  kv::UpdaterContext context(std::make_unique<kv::PosixSerialLink>([port](int) { return port; }));
  kv::WindowModel model;
  AcknowledgingResponder responder;
  CurrentFolderOnly folders;
  kv::ui::MainWindow window(context, model, responder, folders);
  window.show();
  QObject::connect(&window, &kv::ui::MainWindow::commandFinished,
                   [&](kv::Command command, bool succeeded) {
                     if (succeeded && command == kv::Command::OpenComPort) {
                       window.startCommand(kv::Command::UpdateDatabase);
                       return;
                     }
                     application.exit(succeeded ? 0 : 1);
                   });
  window.startCommand(kv::Command::OpenComPort);
  return application.exec();
}

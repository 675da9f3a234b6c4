#include "qt/updater_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <memory>

#include "kv_version.h"
#include "ports/platform_link.h"
#include "process/stop_signals.h"
#include "qt/app_icon.h"
#include "qt/main_window.h"
#include "qt/message_box_responder.h"
#include "qt/settings_folder_store.h"
#include "text/messages.h"
#include "window/threaded_runner.h"

namespace kv::ui {

UpdaterApp::UpdaterApp(int& argc, char** argv) : application_(argc, argv) {
  // Named before any window exists, so that the desktop and untitled windows use the name.
  QCoreApplication::setApplicationName(QString::fromLatin1(
      text::kProgramName.data(), static_cast<qsizetype>(text::kProgramName.size())));
  QCoreApplication::setApplicationVersion(QStringLiteral(KVUPDATE_VERSION));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(
      text::kProgramName.data(), static_cast<qsizetype>(text::kProgramName.size())));
  QApplication::setWindowIcon(appIcon());
}

int UpdaterApp::run() {
  DeviceLine line;
  line.link = makePortLink(&line.stop);
  CommandInputs inputs;
  ComPortCatalog ports;
  SettingsFolderStore folders;
  // The end of a command is queued behind the texts it showed.
  ThreadedRunner runner([](std::function<void()> ended) {
    QMetaObject::invokeMethod(qApp, std::move(ended), Qt::QueuedConnection);
  });
  WindowController controller(line, inputs, ports, runner,
                              {.compareDump = true, .folders = &folders});
  UserResponder responder;
  MainWindow window(controller, responder);

  // Signals reach the window through a pipe that its event loop watches;
  // no Qt call is made from the handler.
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
  const StopSignals stopSignals(line.stop, wake[1]);
  std::unique_ptr<QSocketNotifier> signalNotifier;
  if (wake[0] >= 0) {
    signalNotifier = std::make_unique<QSocketNotifier>(wake[0], QSocketNotifier::Read);
    QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &window, [&] {
      unsigned char signal = 0;
      while (::read(wake[0], &signal, 1) == 1) controller.closeForSignal(signal);
    });
  }
  window.exec();
  signalNotifier.reset();
  for (const int fd : wake)
    if (fd >= 0) ::close(fd);
  return line.stop.bySignal() ? exitStatusForStop(line.stop.reason()) : 0;
}

}  // namespace kv::ui

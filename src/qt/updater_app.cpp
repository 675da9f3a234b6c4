#include "qt/updater_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <memory>

#include "kv_version.h"
#include "ports/platform_link.h"
#include "ports/port_names.h"
#include "process/stop_signals.h"
#include "qt/app_icon.h"
#include "qt/main_window.h"
#include "qt/message_box_responder.h"
#include "qt/settings_folder_store.h"
#include "qt/ui_texts.h"

namespace kv::ui {

UpdaterApp::UpdaterApp(int& argc, char** argv) : application_(argc, argv) {
  // Named before any window exists, so that the desktop and untitled windows use the name.
  QCoreApplication::setApplicationName(QString::fromLatin1(ui_text::kApplicationName));
  QCoreApplication::setApplicationVersion(QStringLiteral(KVUPDATE_VERSION));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(ui_text::kApplicationName));
  QApplication::setWindowIcon(appIcon());
}

int UpdaterApp::run() {
  UpdaterContext context;
  context.link = makeComPortLink(&context.stop);
  WindowModel model;
  UserResponder responder;
  SettingsFolderStore folders;
  MainWindow window(context, model, responder, folders);

  // Signals reach the window through a pipe that its event loop watches;
  // no Qt call is made from the handler.
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
  const StopSignals stopSignals(context.stop, wake[1]);
  std::unique_ptr<QSocketNotifier> signalNotifier;
  if (wake[0] >= 0) {
    signalNotifier = std::make_unique<QSocketNotifier>(wake[0], QSocketNotifier::Read);
    QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &window, [&] {
      unsigned char signal = 0;
      while (::read(wake[0], &signal, 1) == 1) window.closeForSignal(signal);
    });
  }
  window.exec();
  signalNotifier.reset();
  for (const int fd : wake)
    if (fd >= 0) ::close(fd);
  return context.stop.bySignal() ? exitStatusForStop(context.stop.reason()) : 0;
}

}  // namespace kv::ui

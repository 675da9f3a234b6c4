#include "ui/updater_app.h"

#include <memory>

#include "kv_version.h"
#include "link/port_names.h"
#include "link/posix_serial_link.h"
#include "ui/app_icon.h"
#include "ui/main_window.h"
#include "ui/message_box_responder.h"
#include "ui/ui_texts.h"

namespace kv::ui {

UpdaterApp::UpdaterApp(int& argc, char** argv) : application_(argc, argv) {
  // Named before any window exists, so that the desktop and untitled windows use the name.
  QCoreApplication::setApplicationName(QString::fromLatin1(ui_text::kApplicationName));
  QCoreApplication::setApplicationVersion(QStringLiteral(KVUPDATE_VERSION));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(ui_text::kApplicationName));
  QApplication::setWindowIcon(appIcon());
}

int UpdaterApp::run() {
  UpdaterContext context(std::make_unique<PosixSerialLink>(comPortPath));
  WindowModel model;
  UserResponder responder;
  MainWindow window(context, model, responder);
  window.exec();
  return 0;
}

}  // namespace kv::ui

#include "qt/app_icon.h"

#include <QString>

// The images are compiled into this static library, whose resource
// initialiser the linker would otherwise drop.
static void initIconResources() {
  Q_INIT_RESOURCE(kvupdate);
}

namespace kv::ui {

QIcon appIcon() {
  initIconResources();
  QIcon icon;
  icon.addFile(QStringLiteral(":/kvupdate/icon-32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/kvupdate/icon-16.png"), QSize(16, 16));
  return icon;
}

}  // namespace kv::ui

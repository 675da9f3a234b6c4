#include "qt/message_box_responder.h"

#include <QMessageBox>

namespace kv::ui {

void UserResponder::respond(QMessageBox& box) {
  box.exec();
}

}  // namespace kv::ui

// The program's icon (a 32 x 32 and a 16 x 16 image), for the windows and the About box.
#pragma once

#include <QIcon>

namespace kv::ui {

QIcon appIcon();

}  // namespace kv::ui

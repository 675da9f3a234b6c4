#include "qt/about_box.h"

#include <QPushButton>

#include "qt/app_icon.h"
#include "qt/dialog_builder.h"

namespace kv::ui {

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(toQString(res::kAboutDialog.caption));
  const QIcon icon = appIcon();
  setWindowIcon(icon);
  setFont(dialogFont());
  const DialogUnits units = DialogUnits::forFont(font());
  setFixedSize(units.toPixels(res::kAboutDialog.rect).size());
  for (const res::ControlTemplate& control : res::kAboutDialogControls) {
    QWidget* widget = createControl(control, units, *this, icon);
    if (control.id == res::kAboutOkButton) {
      connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this, &QDialog::accept);
      widget->setFocus();
    }
  }
}

}  // namespace kv::ui

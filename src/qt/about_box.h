// The About box, built from its dialog template: icon, version line and OK.
#pragma once

#include <QDialog>

namespace kv::ui {

class AboutBox final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace kv::ui

#include "qt/dialog_builder.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "text/messages.h"

namespace kv::ui {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kHorizontalUnitsPerChar = 4;
constexpr int kVerticalUnitsPerChar = 8;
// An icon control is sized to the system's large icon, whatever the template says.
constexpr int kIconControlSize = 32;

// a * b / c rounded to the nearest integer, as the dialog manager scales.
int mulDiv(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

QLabel* createLabel(const res::ControlTemplate& control, QWidget& dialog) {
  auto* label = new QLabel(toQString(control.text), &dialog);
  // Field texts come from the device; never read them as markup.
  label->setTextFormat(Qt::PlainText);
  if (control.kind == res::ControlKind::SunkenStaticText) {
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  } else if (control.kind == res::ControlKind::PathText) {
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  } else {
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
  }
  return label;
}

QComboBox* createDropDownList(const res::ControlTemplate& control, const DialogUnits& units,
                              QWidget& dialog) {
  auto* list = new QComboBox(&dialog);
  list->setEditable(false);
  // The template's height is that of the dropped-down list; the closed box
  // takes its natural height and the rest becomes visible entries.
  const QRect dropped = units.toPixels(control.rect);
  const int closedHeight = list->sizeHint().height();
  const int entryHeight = std::max(1, list->fontMetrics().height());
  list->setMaxVisibleItems(std::max(1, (dropped.height() - closedHeight) / entryHeight));
  list->setGeometry(dropped.x(), dropped.y(), dropped.width(), closedHeight);
  return list;
}

QPushButton* createButton(const res::ControlTemplate& control, QWidget& dialog) {
  auto* button = new QPushButton(toQString(control.text), &dialog);
  // As in any dialog, Enter presses the focused push button, and the default
  // button (the database update) when focus is on no button.
  button->setAutoDefault(true);
  button->setDefault(control.kind == res::ControlKind::DefaultPushButton);
  return button;
}

}  // namespace

QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt takes each glyph from the first listed family that is installed and has it.
QFont dialogFont() {
  QFont font;
  font.setFamilies({toQString(res::kDialogFontFace), QString::fromLatin1(kLatinFallbackFace),
                    QString::fromLatin1(kChineseFallbackFace)});
  font.setPointSize(res::kDialogFontPoints);
  return font;
}

DialogUnits DialogUnits::fromMetrics(int alphabetWidth, int height) {
  const int letters = static_cast<int>(kAlphabet.size());
  return {std::max(1, (alphabetWidth / (letters / 2) + 1) / 2), std::max(1, height)};
}

DialogUnits DialogUnits::forFont(const QFont& font) {
  const QFontMetrics metrics(font);
  return fromMetrics(metrics.horizontalAdvance(toQString(kAlphabet)), metrics.height());
}

int DialogUnits::toPixelsX(int units) const {
  return mulDiv(units, averageCharWidth, kHorizontalUnitsPerChar);
}

int DialogUnits::toPixelsY(int units) const {
  return mulDiv(units, charHeight, kVerticalUnitsPerChar);
}

QRect DialogUnits::toPixels(const res::DialogRect& rect) const {
  return {toPixelsX(rect.x), toPixelsY(rect.y), toPixelsX(rect.width), toPixelsY(rect.height)};
}

QWidget* createControl(const res::ControlTemplate& control, const DialogUnits& units,
                       QWidget& dialog, const QIcon& icon) {
  QWidget* widget = nullptr;
  switch (control.kind) {
    case res::ControlKind::DropDownList:
      widget = createDropDownList(control, units, dialog);
      break;
    case res::ControlKind::PushButton:
    case res::ControlKind::DefaultPushButton:
    case res::ControlKind::CancelButton:
      widget = createButton(control, dialog);
      widget->setGeometry(units.toPixels(control.rect));
      break;
    case res::ControlKind::StaticText:
    case res::ControlKind::SunkenStaticText:
    case res::ControlKind::PathText:
      widget = createLabel(control, dialog);
      widget->setGeometry(units.toPixels(control.rect));
      break;
    case res::ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(&dialog);
      bar->setGeometry(units.toPixels(control.rect));
      bar->setTextVisible(true);
      bar->setAlignment(Qt::AlignCenter);
      bar->hide();
      widget = bar;
      break;
    }
    case res::ControlKind::Icon: {
      auto* label = new QLabel(&dialog);
      label->setPixmap(icon.pixmap(kIconControlSize, kIconControlSize));
      label->setGeometry(units.toPixelsX(control.rect.x), units.toPixelsY(control.rect.y),
                         kIconControlSize, kIconControlSize);
      widget = label;
      break;
    }
  }
  widget->setEnabled(control.enabled);
  if (control.id != control::kStaticText)
    widget->setObjectName(QStringLiteral("control%1").arg(control.id));
  return widget;
}

}  // namespace kv::ui

// The main window and the About box as their templates describe them: controls,
// texts, states, geometry, tab order, the COM port list and the About entry.
#include <QFontInfo>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

#include "ports/port_listing.h"
#include "ports/port_names.h"
#include "qt/about_box.h"
#include "text/messages.h"
#include "window_fixture.h"

namespace kv::ui::test {
namespace {

TEST(DialogUnitsTest, ScaleLikeTheDialogManager) {
  // The average width is the 52 letters' width over 26, then halved rounding up.
  const struct {
    int alphabetWidth, height, averageCharWidth, charHeight;
  } units[] = {{312, 12, 6, 12}, {337, 14, 6, 14}, {338, 14, 7, 14}, {409, 14, 8, 14}};
  for (const auto& c : units) {
    const DialogUnits got = DialogUnits::fromMetrics(c.alphabetWidth, c.height);
    EXPECT_EQ(got.averageCharWidth, c.averageCharWidth) << c.alphabetWidth;
    EXPECT_EQ(got.charHeight, c.charHeight) << c.alphabetWidth;
  }

  // x * width / 4 and y * height / 8, each rounded to the nearest pixel.
  const struct {
    DialogUnits units;
    res::DialogRect rect;
    QRect pixels;
  } rects[] = {
      {{6, 12}, {22, 41, 58, 54}, {33, 62, 87, 81}},
      {{8, 14}, {0, 0, 301, 265}, {0, 0, 602, 464}},
      {{6, 12}, {1, 1, 3, 3}, {2, 2, 5, 5}},
      {{7, 14}, {1, 3, 2, 1}, {2, 5, 4, 2}},
  };
  for (const auto& c : rects)
    EXPECT_EQ(c.units.toPixels(c.rect), c.pixels) << c.rect.x << "," << c.rect.y;
}

using DialogTest = WindowFixture;

// What kind of widget each template kind must become.
void expectKind(QWidget* widget, res::ControlKind kind, int id) {
  auto* pushButton = qobject_cast<QPushButton*>(widget);
  auto* label = qobject_cast<QLabel*>(widget);
  switch (kind) {
    case res::ControlKind::DropDownList: {
      auto* list = qobject_cast<QComboBox*>(widget);
      ASSERT_NE(list, nullptr) << id;
      EXPECT_FALSE(list->isEditable());
      break;
    }
    case res::ControlKind::PushButton:
    case res::ControlKind::CancelButton:
    case res::ControlKind::DefaultPushButton:
      ASSERT_NE(pushButton, nullptr) << id;
      EXPECT_EQ(pushButton->isDefault(), kind == res::ControlKind::DefaultPushButton) << id;
      break;
    case res::ControlKind::StaticText:
    case res::ControlKind::SunkenStaticText:
      ASSERT_NE(label, nullptr) << id;
      EXPECT_EQ(label->frameShadow() == QFrame::Sunken && label->frameShape() != QFrame::NoFrame,
                kind == res::ControlKind::SunkenStaticText)
          << id;
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << id;
      EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << id;
      break;
    case res::ControlKind::ProgressBar: {
      auto* bar = qobject_cast<QProgressBar*>(widget);
      ASSERT_NE(bar, nullptr) << id;
      EXPECT_TRUE(bar->isHidden()) << "the idle window is exactly the dialog's";
      EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus) << id;
      break;
    }
    case res::ControlKind::Icon:
      ADD_FAILURE() << "no icon in the main dialog";
  }
}

TEST_F(DialogTest, MainWindowIsBuiltFromItsTemplate) {
  const DialogUnits& units = window->dialogUnits();
  EXPECT_EQ(window->windowTitle().toStdString(), res::kMainDialog.caption);
  EXPECT_EQ(window->size(), units.toPixels(res::kMainDialog.rect).size());
  EXPECT_EQ(window->font().pointSize(), res::kDialogFontPoints);
  const QString face = QFontInfo(window->font()).family();
  EXPECT_TRUE(face == toQString(res::kDialogFontFace) || face == kLatinFallbackFace ||
              face == kChineseFallbackFace)
      << face.toStdString();
  EXPECT_FALSE(window->windowIcon().isNull());

  const auto& widgets = window->templateWidgets();
  ASSERT_EQ(widgets.size(), res::kMainDialogControls.size());
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    const res::ControlTemplate& entry = res::kMainDialogControls[i];
    QWidget* widget = widgets[i];
    SCOPED_TRACE(std::string(entry.text) + " #" + std::to_string(entry.id));
    EXPECT_EQ(widget->parentWidget(), window.get());
    expectKind(widget, entry.kind, entry.id);
    if (entry.id != control::kStaticText) {
      EXPECT_EQ(control(entry.id), widget);
    }
    if (auto* pushButton = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(pushButton->text().toStdString(), entry.text);
    } else if (auto* label = qobject_cast<QLabel*>(widget);
               label && entry.id != control::kFolderLine) {
      EXPECT_EQ(label->text().toStdString(), entry.text);
    }
    EXPECT_EQ(widget->isEnabled(), entry.enabled);

    const QRect expected = units.toPixels(entry.rect);
    if (entry.kind == res::ControlKind::DropDownList) {
      // The template's height includes the dropped-down list.
      EXPECT_EQ(widget->geometry().topLeft(), expected.topLeft());
      EXPECT_EQ(widget->width(), expected.width());
      EXPECT_LT(widget->height(), expected.height());
      EXPECT_GE(qobject_cast<QComboBox*>(widget)->maxVisibleItems(), 2);
    } else {
      EXPECT_EQ(widget->geometry(), expected);
    }
  }

  // Tab order follows the template; the first enabled stop has the focus.
  std::vector<int> tabStops;
  for (QWidget* widget = window->nextInFocusChain(); widget != window.get();
       widget = widget->nextInFocusChain()) {
    if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
    const auto found = std::find(widgets.begin(), widgets.end(), widget);
    if (found != widgets.end())
      tabStops.push_back(res::kMainDialogControls[found - widgets.begin()].id);
  }
  EXPECT_EQ(tabStops, (std::vector<int>{1, 2, 1005, 1014, 1022, 1006, 1007, 1102}));
  EXPECT_EQ(window->focusWidget(), control(control::kExitButton));
}

// Labels and buttons must show their whole text in the dialog font, device
// texts included, or the layout is broken for the user.
TEST_F(DialogTest, EveryTextFitsItsControl) {
  const std::pair<int, std::string> deviceTexts[] = {
      {control::kSerialNumberField, "Serial Number : 4294967295"},
      {control::kDatabaseVersionField, "Database Version : DB 2026-12-01"},
      {control::kFirmwareVersionField, "Firmware Version : 25.5"},
      {control::kHardwareVersionField, "Hardware Version : 25.5"},
      {control::kDataSizeField, "3145728"},
      {control::kStatusLine, "Camera DataBase file update successful"},
  };
  for (const auto& [id, shown] : deviceTexts) window->showText(id, shown);
  QCoreApplication::processEvents();

  for (QWidget* widget : window->templateWidgets()) {
    const QFontMetrics metrics(widget->font());
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      const QRect room = label->contentsRect();
      EXPECT_LE(metrics.horizontalAdvance(label->text().trimmed()), room.width())
          << label->text().toStdString();
      EXPECT_LE(metrics.height(), room.height()) << label->text().toStdString();
    } else if (auto* pushButton = qobject_cast<QPushButton*>(widget)) {
      const int textWidth = metrics.horizontalAdvance(pushButton->text());
      EXPECT_LE(textWidth + 2 * metrics.averageCharWidth(), pushButton->width())
          << pushButton->text().toStdString();
    }
  }
  EXPECT_EQ(textOf(control::kDatabaseVersionField), "Database Version : DB 2026-12-01");
}

// What the port listing says of COM n, as the list's tip must say it.
std::string listingLineFor(int comNumber) {
  return formatPort(inspectComPort(comNumber, portsFolder(), findSerialDevices()), portsFolder());
}

TEST_F(DialogTest, PortListOffersNinetyNinePortsFromCom02) {
  QComboBox* list = portList();
  ASSERT_EQ(list->count(), res::kPortListEntries);
  const std::pair<int, const char*> names[] = {
      {0, "COM01"}, {1, "COM02"}, {8, "COM09"}, {9, "COM10"}, {98, "COM99"}};
  for (const auto& [index, name] : names) {
    EXPECT_EQ(list->itemText(index), name);
    EXPECT_EQ(list->itemData(index, Qt::ToolTipRole).toString().toStdString(),
              listingLineFor(index + 1))
        << name;
  }
  EXPECT_EQ(list->currentIndex(), res::kInitialPortIndex);
  EXPECT_EQ(controller->selectedPortRow(), res::kInitialPortIndex);

  list->setCurrentIndex(41);
  EXPECT_EQ(controller->selectedPortRow(), 41);
  EXPECT_EQ(list->toolTip().toStdString(), listingLineFor(42));
}

// Answers the open menu by its mnemonic, then inspects and closes the About box.
struct AboutProbe {
  QStringList menuEntries;
  bool aboutShown = false;
  QString caption, versionLine, okText;
  bool iconShown = false;
  bool okIsDefault = false;
  bool closedByOk = false;

  void armFor(QWidget* owner) {
    QTimer::singleShot(0, [this, owner] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* action : menu->actions())
        menuEntries << (action->isSeparator() ? "-" : action->text());
      QTimer::singleShot(0, [this, owner] { inspectAbout(owner); });
      QTest::keyClick(menu, Qt::Key_A);
    });
  }

  void inspectAbout(QWidget* owner) {
    auto* about = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
    if (!about) return;
    aboutShown = about->parentWidget() == owner && about->isModal();
    caption = about->windowTitle();
    for (QLabel* label : about->findChildren<QLabel*>()) {
      if (!label->pixmap().isNull()) {
        iconShown = true;
      } else {
        versionLine = label->text();
      }
    }
    auto* ok = about->findChild<QPushButton*>();
    okText = ok->text();
    okIsDefault = ok->isDefault();
    QTest::mouseClick(ok, Qt::LeftButton);
    closedByOk = !about->isVisible() && about->result() == QDialog::Accepted;
  }
};

TEST_F(DialogTest, AboutEntryOfTheWindowMenuOpensTheAboutBox) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const auto check = [&](const AboutProbe& probe, const char* how) {
    SCOPED_TRACE(how);
    EXPECT_EQ(probe.menuEntries, (QStringList{"-", toQString(res::kAboutMenuText)}));
    EXPECT_TRUE(probe.aboutShown);
    EXPECT_EQ(probe.caption.toStdString(), res::kAboutDialog.caption);
    EXPECT_EQ(probe.versionLine, "KV Update version 2.1");
    EXPECT_TRUE(probe.iconShown);
    EXPECT_EQ(probe.okText.toStdString(), "確定");
    EXPECT_TRUE(probe.okIsDefault);
    EXPECT_TRUE(probe.closedByOk);
    EXPECT_TRUE(window->isVisible());
  };

  AboutProbe byMouse;
  byMouse.armFor(window.get());
  // A right click on the background, below the last button.
  const QPoint background(window->width() / 2, window->height() - 5);
  QContextMenuEvent click(QContextMenuEvent::Mouse, background, window->mapToGlobal(background));
  QApplication::sendEvent(window.get(), &click);
  check(byMouse, "right click");

  // The menu key reaches the focused button first, which passes it on.
  AboutProbe byKey;
  byKey.armFor(window.get());
  QWidget* focused = control(control::kExitButton);
  QContextMenuEvent key(QContextMenuEvent::Keyboard, focused->rect().center(),
                        focused->mapToGlobal(focused->rect().center()));
  QApplication::sendEvent(focused, &key);
  check(byKey, "menu key");
}

TEST(AboutBoxTest, IsLaidOutFromItsTemplate) {
  AboutBox about;
  const DialogUnits units = DialogUnits::forFont(about.font());
  EXPECT_EQ(about.size(), units.toPixels(res::kAboutDialog.rect).size());
  const auto widgets = about.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(widgets.size(), static_cast<qsizetype>(res::kAboutDialogControls.size()));
  for (std::size_t i = 0; i < res::kAboutDialogControls.size(); ++i) {
    const res::ControlTemplate& entry = res::kAboutDialogControls[i];
    const QRect expected = units.toPixels(entry.rect);
    if (entry.kind == res::ControlKind::Icon) {
      // An icon control takes the large icon's size.
      EXPECT_EQ(widgets[static_cast<qsizetype>(i)]->geometry(),
                QRect(expected.topLeft(), QSize(32, 32)));
    } else {
      EXPECT_EQ(widgets[static_cast<qsizetype>(i)]->geometry(), expected) << entry.text;
    }
  }
}

TEST(AboutBoxTest, EnterAndEscapeCloseIt) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    AboutBox about;
    about.show();
    QTest::keyClick(&about, key);
    EXPECT_FALSE(about.isVisible()) << key;
    EXPECT_EQ(about.result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
  }
}

}  // namespace
}  // namespace kv::ui::test

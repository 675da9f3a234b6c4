#include "qt/main_window.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <array>
#include <climits>
#include <iostream>

#include "qt/about_box.h"
#include "qt/app_icon.h"
#include "qt/message_box_responder.h"
#include "text/messages.h"

namespace kv::ui {
namespace {

// A fixed-size top-level window with caption, window menu, minimise and close
// boxes, so that it has its own task-bar entry.
constexpr Qt::WindowFlags kMainWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// The dropped file or folder, when a single local one is dropped.
std::optional<std::filesystem::path> droppedPath(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
  const QUrl url = data->urls().front();
  if (!url.isLocalFile()) return std::nullopt;
  return std::filesystem::path(QFile::encodeName(url.toLocalFile()).toStdString());
}

// Qt's elision measures glyph by glyph and may come out a few pixels wider
// than asked for once the whole text is laid out (a fallback face for the
// ellipsis, say): asked narrower until it fits.
QString elidedInTheMiddle(const QFontMetrics& metrics, const QString& text, int width) {
  constexpr int kStep = 2;
  QString shown = metrics.elidedText(text, Qt::ElideMiddle, width);
  for (int room = width - kStep; metrics.horizontalAdvance(shown) > width && room > 0;
       room -= kStep)
    shown = metrics.elidedText(text, Qt::ElideMiddle, room);
  return shown;
}

QString fromPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace

MainWindow::MainWindow(WindowController& controller, MessageBoxResponder& responder,
                       QWidget* parent)
    : QDialog(parent, kMainWindowFlags), controller_(controller), responder_(responder) {
  setWindowTitle(toQString(res::kMainDialog.caption));
  setWindowIcon(appIcon());
  setFont(dialogFont());
  units_ = DialogUnits::forFont(font());
  setFixedSize(units_.toPixels(res::kMainDialog.rect).size());
  setAcceptDrops(true);
  buildControls();
  controller_.attach(*this);
  // What the dialog manager does: the first enabled tab stop in creation order.
  for (QWidget* widget : widgets_) {
    if (widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) {
      widget->setFocus();
      break;
    }
  }
}

MainWindow::~MainWindow() {
  controller_.detach();
}

QWidget* MainWindow::control(int controlId) const {
  const auto found = controls_.find(controlId);
  return found == controls_.end() ? nullptr : found->second;
}

// Creation order is the template's, which makes it the tab order too.
void MainWindow::buildControls() {
  for (const res::ControlTemplate& entry : res::kMainDialogControls) {
    QWidget* widget = createControl(entry, units_, *this, windowIcon());
    widgets_.push_back(widget);
    if (entry.id == control::kStaticText) continue;
    controls_[entry.id] = widget;
    if (auto* button = qobject_cast<QPushButton*>(widget);
        button && entry.id != control::kExitButton)
      connect(button, &QPushButton::clicked, this,
              [this, id = entry.id] { controller_.press(id); });
  }
  connect(static_cast<QPushButton*>(control(control::kExitButton)), &QPushButton::clicked, this,
          &MainWindow::reject);
  portList_ = static_cast<QComboBox*>(control(control::kPortList));
  for (const std::string& row : controller_.ports().rows())
    portList_->addItem(QString::fromStdString(row));
  connect(portList_, &QComboBox::currentIndexChanged, this, [this](int row) {
    controller_.portSelected(row);
    portList_->setToolTip(portList_->itemData(row, Qt::ToolTipRole).toString());
  });
  // The list's tips are read afresh as the user opens it.
  portList_->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == portList_ &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
    controller_.portListOpening();
  return QDialog::eventFilter(watched, event);
}

void MainWindow::accept() {
  controller_.pressDefault();
}

void MainWindow::reject() {
  controller_.closeRequested();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const std::optional<std::filesystem::path> dropped = droppedPath(event->mimeData());
  if (dropped && controller_.dropAccepted(*dropped)) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const std::optional<std::filesystem::path> dropped = droppedPath(event->mimeData());
  if (!dropped) return;
  event->acceptProposedAction();
  controller_.dropped(*dropped);
}

void MainWindow::systemCommand(int commandId) {
  if ((commandId & res::kMenuCommandMask) == res::kAboutCommandId) showAbout();
}

void MainWindow::showAbout() {
  AboutBox about(this);
  about.exec();
}

// Linux window managers offer no window menu to extend, so the About entry
// lives in the dialog's own context menu, after a separator as it would there.
void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addSeparator();
  QAction* about = menu.addAction(toQString(res::kAboutMenuText));
  about->setData(res::kAboutCommandId);
  if (const QAction* chosen = menu.exec(event->globalPos())) systemCommand(chosen->data().toInt());
}

template <typename Change>
void MainWindow::onWindowThread(Change change) {
  // Widgets belong to the window's thread; a worker's changes are queued
  // there in the order they were made.
  QMetaObject::invokeMethod(this, std::move(change), Qt::AutoConnection);
}

void MainWindow::applyText(int controlId, const QString& text) {
  QWidget* widget = control(controlId);
  if (controlId == control::kFolderLine) {
    // A long folder keeps its start and its last folder; the tip has it whole.
    auto* line = static_cast<QLabel*>(widget);
    line->setText(elidedInTheMiddle(line->fontMetrics(), text, line->contentsRect().width()));
    line->setToolTip(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(text);
  }
}

void MainWindow::showText(int controlId, const std::string& text) {
  onWindowThread(
      [this, controlId, shown = QString::fromStdString(text)] { applyText(controlId, shown); });
}

void MainWindow::showEnabled(int controlId, bool enabled) {
  onWindowThread([this, controlId, enabled] {
    if (QWidget* widget = control(controlId)) widget->setEnabled(enabled);
  });
}

void MainWindow::showProgress(bool shown, int percent, const std::string& text) {
  onWindowThread([this, shown, percent, text = QString::fromStdString(text)] {
    auto* bar = static_cast<QProgressBar*>(control(control::kTransferProgressBar));
    // A bar that goes keeps its last text until the next transfer.
    bar->setVisible(shown);
    if (!shown) return;
    bar->setRange(0, 100);
    bar->setValue(percent);
    bar->setFormat(text);
    bar->setToolTip(text);
  });
}

void MainWindow::showBusy(bool busy) {
  if (busy) {
    setCursor(Qt::BusyCursor);
  } else {
    unsetCursor();
  }
}

// The plain kind: no owner, no caption of its own (the platform then shows the
// application's name), no icon, OK only. The owned kind: the window's, with
// its caption.
void MainWindow::showMessage(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok, caption.empty() ? nullptr : this);
  box_ = &box;
  responder_.respond(box);
  box_ = nullptr;
}

void MainWindow::logMessage(const std::string& text, const std::string& caption) {
  std::cerr << (caption.empty() ? std::string() : caption + ": ") << text << std::endl;
}

void MainWindow::askToStop(const StopQuestion& question) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(question.caption),
                  QString::fromStdString(question.text), QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(question.defaultAnswer == StopAnswer::Stop ? QMessageBox::Yes
                                                                  : QMessageBox::No);
  question_ = &box;
  responder_.respond(box);
  question_ = nullptr;
  controller_.stopAnswered(box.clickedButton() == box.button(QMessageBox::Yes));
}

void MainWindow::dismissStopQuestion() {
  if (question_) question_->done(QMessageBox::No);
}

void MainWindow::askForFolder(const std::filesystem::path& current) {
  const QString chosen = QFileDialog::getExistingDirectory(
      this,
      QString::fromLatin1(text::kFolderChooserTitle.data(),
                          static_cast<qsizetype>(text::kFolderChooserTitle.size())),
      fromPath(current));
  if (!chosen.isEmpty())
    controller_.chooseFolder(std::filesystem::path(QFile::encodeName(chosen).toStdString()));
}

void MainWindow::focus(int controlId) {
  if (QWidget* widget = control(controlId)) widget->setFocus();
}

void MainWindow::showPortTips(const std::vector<std::string>& tips) {
  for (int row = 0; row < portList_->count() && row < static_cast<int>(tips.size()); ++row)
    portList_->setItemData(row, QString::fromStdString(tips[static_cast<std::size_t>(row)]),
                           Qt::ToolTipRole);
  portList_->setToolTip(portList_->itemData(portList_->currentIndex(), Qt::ToolTipRole).toString());
}

void MainWindow::selectPortRow(int row) {
  const QSignalBlocker quiet(portList_);
  portList_->setCurrentIndex(row);
}

// A box still up (a signal came while it was) goes with the window.
void MainWindow::closeWindow() {
  if (box_) box_->done(QMessageBox::Ok);
  QDialog::reject();
}

void MainWindow::commandEnded(Command command, bool succeeded) {
  emit commandFinished(command, succeeded);
}

}  // namespace kv::ui

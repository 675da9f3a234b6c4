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

#include "ports/port_listing.h"
#include "ports/port_names.h"
#include "qt/about_box.h"
#include "qt/app_icon.h"
#include "qt/message_box_responder.h"
#include "qt/ui_texts.h"
#include "window/window_texts.h"

namespace kv::ui {
namespace {

struct ButtonCommand {
  int controlId;
  Command command;
};

constexpr std::array<ButtonCommand, 5> kButtonCommands{{
    {control::kOpenPortButton, Command::OpenComPort},
    {control::kTestWaveButton, Command::TestWave},
    {control::kUpdateDatabaseButton, Command::UpdateDatabase},
    {control::kUpdateWaveButton, Command::UpdateWave},
    {control::kDumpButton, Command::DumpDatabase},
}};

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

MainWindow::MainWindow(UpdaterContext& context, WindowModel& model, MessageBoxResponder& responder,
                       FolderStore& folders, QWidget* parent)
    : QDialog(parent, kMainWindowFlags),
      context_(context),
      model_(model),
      responder_(responder),
      folders_(folders),
      runner_(context) {
  setWindowTitle(toQString(res::kMainDialog.caption));
  setWindowIcon(appIcon());
  setFont(dialogFont());
  units_ = DialogUnits::forFont(font());
  setFixedSize(units_.toPixels(res::kMainDialog.rect).size());
  setAcceptDrops(true);
  // The dump's box says whether the dump matches the folder's CameraDB.sr.
  context_.dumpMatchLine = true;
  useFolder(context_, model_, startFolder(folders_));
  buildControls();
  fillPortList();
  presentModel();
  focusFirstTabStop();

  // Busy before the worker starts, so that the command keeps the port it
  // was started for.
  connect(&runner_, &CommandRunner::commandStarted, this, [this] {
    model_.setBusy(true);
    setCursor(Qt::BusyCursor);
  });
  connect(&runner_, &CommandRunner::commandFinished, this, [this](Command command, bool succeeded) {
    unsetCursor();
    model_.setBusy(false);
    emit commandFinished(command, succeeded);
    if (closingForSignal_) QDialog::reject();
  });
  model_.setPresenter(this);
  context_.windows.add(kMainWindowCaption, model_);
  context_.progress = this;
}

MainWindow::~MainWindow() {
  // A command still running may be waiting for one of its boxes.
  while (runner_.isBusy())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  context_.windows.remove(kMainWindowCaption);
  model_.setPresenter(nullptr);
  context_.progress = nullptr;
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
    if (entry.id != control::kStaticText) controls_[entry.id] = widget;
  }
  for (const ButtonCommand& route : kButtonCommands) {
    const int id = route.controlId;
    connect(static_cast<QPushButton*>(control(id)), &QPushButton::clicked, this,
            [this, id] { runButton(id); });
  }
  connect(static_cast<QPushButton*>(control(control::kExitButton)), &QPushButton::clicked, this,
          &MainWindow::reject);
  connect(static_cast<QPushButton*>(control(control::kFolderButton)), &QPushButton::clicked, this,
          &MainWindow::browseForFolder);
  portList_ = static_cast<QComboBox*>(control(control::kPortList));
}

// Each port's tip says what it resolves to, as `kvupdate-cli ports` does.
void MainWindow::fillPortList() {
  const std::filesystem::path folder = portsFolder();
  const std::vector<SerialDevice> devices = findSerialDevices();
  for (int port = 1; port <= res::kPortListEntries; ++port) {
    portList_->addItem(QString::fromStdString(window_text::portListEntry(port)));
    portList_->setItemData(
        port - 1, QString::fromStdString(formatPort(inspectComPort(port, folder, devices), folder)),
        Qt::ToolTipRole);
  }
}

void MainWindow::presentModel() {
  for (const auto& [id, widget] : controls_) {
    widget->setEnabled(model_.isEnabled(id));
    applyFieldText(id, QString::fromStdString(model_.fieldText(id)));
  }
  const auto showSelection = [this](int index) {
    portList_->setToolTip(portList_->itemData(index, Qt::ToolTipRole).toString());
  };
  portList_->setCurrentIndex(model_.selectedPortIndex());
  showSelection(portList_->currentIndex());
  connect(portList_, &QComboBox::currentIndexChanged, this, [this, showSelection](int index) {
    model_.setSelectedPortIndex(index);
    showSelection(index);
  });
}

// What the dialog manager does: the first enabled tab stop in creation order.
void MainWindow::focusFirstTabStop() {
  for (QWidget* widget : widgets_) {
    if (widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) {
      widget->setFocus();
      return;
    }
  }
}

bool MainWindow::startCommand(Command command) {
  return runner_.start(command);
}

void MainWindow::runButton(int controlId) {
  for (const ButtonCommand& route : kButtonCommands) {
    if (route.controlId == controlId) {
      startCommand(route.command);
      return;
    }
  }
}

void MainWindow::accept() {
  if (QWidget* ok = control(control::kUpdateDatabaseButton); ok && ok->isEnabled())
    runButton(control::kUpdateDatabaseButton);
}

void MainWindow::reject() {
  if (const std::optional<Command> running = runner_.running()) {
    if (runner_.stopRequested()) {
      showBox(QString::fromLatin1(window_text::kDeviceBusy), QString(), nullptr);
    } else if (ask(toQString(stopQuestion(*running)), toQString(text::kStopQuestionCaption))) {
      // The command may have ended while the question was open: then this
      // stops nothing.
      runner_.requestStop();
    }
    return;
  }
  QDialog::reject();
}

bool MainWindow::chooseFolder(const std::filesystem::path& folder) {
  return kv::chooseFolder(context_, model_, folders_, folder);
}

void MainWindow::browseForFolder() {
  if (runner_.isBusy()) return;
  const QString chosen = QFileDialog::getExistingDirectory(
      this, QString::fromLatin1(window_text::kFolderChooserTitle), fromPath(context_.folder));
  if (!chosen.isEmpty())
    chooseFolder(std::filesystem::path(QFile::encodeName(chosen).toStdString()));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const std::optional<std::filesystem::path> dropped = droppedPath(event->mimeData());
  if (!runner_.isBusy() && dropped && folderOfDropped(*dropped)) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const std::optional<std::filesystem::path> dropped = droppedPath(event->mimeData());
  if (!dropped) return;
  if (const std::optional<std::filesystem::path> folder = folderOfDropped(*dropped);
      folder && chooseFolder(*folder))
    event->acceptProposedAction();
}

void MainWindow::closeForSignal(int signal) {
  closingForSignal_ = true;
  context_.stop.request(signal);
  if (openBox_) openBox_->done(QMessageBox::Ok);
  if (!runner_.isBusy()) QDialog::reject();
}

void MainWindow::systemCommand(int commandId) {
  if ((commandId & window_text::kMenuCommandMask) == res::kAboutCommandId) showAbout();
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

void MainWindow::applyFieldText(int controlId, const QString& text) {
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

// Widgets belong to the user-interface thread; a worker's changes are queued
// there in the order they were made.
void MainWindow::fieldTextChanged(int controlId, const std::string& text) {
  QMetaObject::invokeMethod(
      this,
      [this, controlId, shown = QString::fromStdString(text)] { applyFieldText(controlId, shown); },
      Qt::AutoConnection);
}

void MainWindow::controlEnabledChanged(int controlId, bool enabled) {
  QMetaObject::invokeMethod(
      this,
      [this, controlId, enabled] {
        if (QWidget* widget = control(controlId)) widget->setEnabled(enabled);
      },
      Qt::AutoConnection);
}

template <typename Show>
void MainWindow::onUiThreadAndWait(Show show) {
  if (QThread::currentThread() == thread()) {
    show();
  } else {
    QMetaObject::invokeMethod(this, show, Qt::BlockingQueuedConnection);
  }
}

// The plain kind: no owner, no caption of its own (the platform then shows the
// application's name), no icon, OK only.
void MainWindow::presentMessage(const std::string& text) {
  onUiThreadAndWait([this, &text] { showBox(QString::fromStdString(text), QString(), nullptr); });
}

void MainWindow::presentOwnedMessage(const std::string& text, const std::string& caption) {
  onUiThreadAndWait([this, &text, &caption] {
    showBox(QString::fromStdString(text), QString::fromStdString(caption), this);
  });
}

void MainWindow::transferStarted(std::size_t total) {
  estimate_.start(total, std::chrono::steady_clock::now());
  QMetaObject::invokeMethod(
      this,
      [this, total = static_cast<int>(std::min<std::size_t>(total, INT_MAX))] {
        auto* bar = static_cast<QProgressBar*>(control(control::kTransferProgressBar));
        bar->setRange(0, std::max(total, 1));
        bar->setValue(0);
        bar->show();
      },
      Qt::AutoConnection);
  transferAdvanced(0);
}

void MainWindow::transferAdvanced(std::size_t done) {
  if (const auto text = estimate_.refresh(done, std::chrono::steady_clock::now()))
    showProgress(static_cast<int>(std::min<std::size_t>(done, INT_MAX)),
                 QString::fromStdString(*text));
}

void MainWindow::transferEnded() {
  QMetaObject::invokeMethod(
      this, [this] { control(control::kTransferProgressBar)->hide(); }, Qt::AutoConnection);
}

void MainWindow::showProgress(int value, const QString& text) {
  QMetaObject::invokeMethod(
      this,
      [this, value, text] {
        auto* bar = static_cast<QProgressBar*>(control(control::kTransferProgressBar));
        bar->setValue(value);
        bar->setFormat(text);
        bar->setToolTip(text);
      },
      Qt::AutoConnection);
}

bool MainWindow::ask(const QString& question, const QString& caption) {
  QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No,
                  this);
  box.setDefaultButton(QMessageBox::No);
  openBox_ = &box;
  responder_.respond(box);
  openBox_ = nullptr;
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

void MainWindow::showBox(const QString& text, const QString& caption, QWidget* owner) {
  if (closingForSignal_) {
    std::cerr << (caption.isEmpty() ? QString() : caption + QStringLiteral(": ")).toStdString()
              << text.toStdString() << std::endl;
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
  openBox_ = &box;
  responder_.respond(box);
  openBox_ = nullptr;
}

}  // namespace kv::ui

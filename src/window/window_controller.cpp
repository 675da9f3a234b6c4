#include "window/window_controller.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <system_error>

#include "image/image_loader.h"
#include "res/dialog_templates.h"
#include "text/messages.h"
#include "text/printable_text.h"
#include "text/utf8_path.h"

namespace kv {
namespace {

// How often a transfer's status text reaches the view.
constexpr auto kStatusInterval = std::chrono::milliseconds(100);

struct ButtonCommand {
  int controlId;
  Command command;
};

// Which button runs which command: the one table of it.
constexpr std::array<ButtonCommand, 5> kButtonCommands{{
    {control::kOpenPortButton, Command::OpenComPort},
    {control::kTestWaveButton, Command::TestWave},
    {control::kUpdateDatabaseButton, Command::UpdateDatabase},
    {control::kUpdateWaveButton, Command::UpdateWave},
    {control::kDumpButton, Command::DumpDatabase},
}};

// Idle: a port to choose and open. Working: a device in hand, its commands.
constexpr int kIdleControls[] = {control::kPortList, control::kOpenPortButton};
constexpr int kWorkingControls[] = {control::kUpdateDatabaseButton, control::kUpdateWaveButton,
                                    control::kTestWaveButton, control::kDumpButton};
// What the device said of itself: stale once no device is in hand.
constexpr int kDeviceFields[] = {control::kSerialNumberField, control::kDatabaseVersionField,
                                 control::kFirmwareVersionField, control::kHardwareVersionField};

int controlOf(Shown what) {
  switch (what) {
    case Shown::Status:
      return control::kStatusLine;
    case Shown::DataSize:
      return control::kDataSizeField;
    case Shown::FirmwareVersion:
      return control::kFirmwareVersionField;
    case Shown::HardwareVersion:
      return control::kHardwareVersionField;
    case Shown::SerialNumber:
      return control::kSerialNumberField;
    case Shown::DatabaseVersion:
      return control::kDatabaseVersionField;
  }
  return control::kStatusLine;
}

bool isCommandControl(int controlId) {
  return std::find(std::begin(control::kCommandControls), std::end(control::kCommandControls),
                   controlId) != std::end(control::kCommandControls);
}

std::string templateText(int controlId) {
  for (const res::ControlTemplate& control : res::kMainDialogControls)
    if (control.id == controlId) return std::string(control.text);
  return {};
}

// The files the device takes: a drop of one of them stands for its folder.
bool isInputFileName(const std::filesystem::path& path) {
  const std::string name = utf8Of(path.filename());
  if (name == kDatabaseFileName) return true;
  return std::find(kWaveFileNames.begin(), kWaveFileNames.end(), name) != kWaveFileNames.end();
}

bool isRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The folder a drop stands for: a folder itself, an input file its folder.
std::optional<std::filesystem::path> folderOfDrop(const std::filesystem::path& path) {
  if (isFolder(path)) return path;
  if (isRegularFile(path) && isInputFileName(path) && isFolder(path.parent_path()))
    return path.parent_path();
  return std::nullopt;
}

std::string dropRefusal(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return text::dropRefused(printableText(std::string(name.begin(), name.end())), kDatabaseFileName,
                           kWaveFileNames.front(), kWaveFileNames.back());
}

}  // namespace

WindowController::WindowController(DeviceLine& line, CommandInputs& inputs, PortCatalog& ports,
                                   CommandRunner& runner, WindowOptions options)
    : line_(line),
      inputs_(inputs),
      ports_(ports),
      runner_(runner),
      options_(options),
      selectedRow_(ports.initialRow()) {
  for (const res::ControlTemplate& control : res::kMainDialogControls) {
    if (control.id == control::kStaticText) continue;
    texts_[control.id] = std::string(control.text);
    enabled_[control.id] = control.enabled;
  }
  if (options_.folders) inputs_.folder = startFolder(*options_.folders);
  texts_[control::kFolderLine] = folderLine(inputs_.folder);
}

WindowController::~WindowController() = default;

void WindowController::attach(WindowView& view) {
  {
    std::lock_guard lock(mutex_);
    view_ = &view;
  }
  for (const auto& [id, text] : texts_) view.showText(id, text);
  for (const auto& [id, enabled] : enabled_) view.showEnabled(id, isEnabled(id));
  view.selectPortRow(selectedRow_);
  view.showPortTips(ports_.tips());
}

void WindowController::detach() {
  std::lock_guard lock(mutex_);
  view_ = nullptr;
}

std::string WindowController::text(int controlId) const {
  std::lock_guard lock(mutex_);
  const auto found = texts_.find(controlId);
  return found == texts_.end() ? std::string() : found->second;
}

bool WindowController::isEnabled(int controlId) const {
  if (running_ && isCommandControl(controlId)) return false;
  const auto found = enabled_.find(controlId);
  return found != enabled_.end() && found->second;
}

void WindowController::setText(int controlId, std::string text) {
  WindowView* view;
  {
    std::lock_guard lock(mutex_);
    texts_[controlId] = text;
    view = view_;
  }
  if (view) view->showText(controlId, text);
}

void WindowController::setEnabled(int controlId, bool enabled) {
  enabled_[controlId] = enabled;
  if (view_) view_->showEnabled(controlId, isEnabled(controlId));
}

void WindowController::showState() {
  for (const int id : kIdleControls) setEnabled(id, !working_);
  for (const int id : kWorkingControls) setEnabled(id, working_);
  for (const int id : control::kCommandControls)
    if (view_) view_->showEnabled(id, isEnabled(id));
}

void WindowController::restoreDeviceFields() {
  for (const int id : kDeviceFields) setText(id, templateText(id));
}

void WindowController::press(int controlId) {
  if (controlId == control::kExitButton) {
    closeRequested();
    return;
  }
  if (!isEnabled(controlId)) return;
  if (controlId == control::kFolderButton) {
    if (view_) view_->askForFolder(inputs_.folder);
    return;
  }
  for (const ButtonCommand& route : kButtonCommands) {
    if (route.controlId == controlId) {
      start(route.command, controlId);
      return;
    }
  }
}

void WindowController::pressDefault() {
  press(control::kUpdateDatabaseButton);
}

void WindowController::start(Command command, int fromControl) {
  if (running_) return;
  // A stop asked of the last command is not one of this command. A signal's
  // stop closes the window instead, so none is cleared here.
  if (!line_.stop.bySignal()) line_.stop.clear();
  running_ = command;
  commandFrom_ = fromControl;
  for (const int id : control::kCommandControls)
    if (view_) view_->showEnabled(id, false);
  if (view_) {
    view_->showBusy(true);
    // The button that ran it is disabled now, and the keyboard went with it.
    // EXIT, the one control a command leaves, takes it, so that Esc still
    // reaches the window and asks to stop the command.
    view_->focus(control::kExitButton);
  }
  const CommandRequest request{
      command, ports_.port(selectedRow_),
      device_ ? std::optional<std::uint32_t>(device_->keys.serial) : std::nullopt,
      options_.compareDump};
  runner_.run([this, request] { return runCommand(line_, inputs_, request, *this); },
              [this, command](CommandOutcome outcome) { ended(command, outcome); });
}

void WindowController::ended(Command command, const CommandOutcome& outcome) {
  running_.reset();
  // What the window shows follows what the command found: a device in hand
  // after an Open that succeeded, none once the port would not open or the
  // device went; the device shown is the one the session read.
  if (command == Command::OpenComPort) working_ = outcome.succeeded();
  if (outcome.portLost) working_ = false;
  if (outcome.device) device_ = outcome.device;
  if (!working_) {
    device_.reset();
    restoreDeviceFields();
  }
  // A command that did not finish leaves no word of its own on the status
  // line ("5298 page"): it says what the window is ready for, and the box
  // says what happened.
  if (!outcome.succeeded())
    setText(control::kStatusLine,
            working_ ? std::string(text::kPortOpened) : templateText(control::kStatusLine));
  showState();
  if (view_) view_->showBusy(false);
  refreshPortTips();

  // The stop question is closed first, so that the outcome's box does not
  // open on top of it; the outcome is told once its answer is in.
  if (questionOpen_) {
    pendingOutcome_ = outcome;
    pendingCommand_ = command;
    if (view_) view_->dismissStopQuestion();
    return;
  }
  present(command, outcome);
}

void WindowController::present(Command command, const CommandOutcome& outcome) {
  if (view_ && !outcome.message.empty()) {
    if (closing_) {
      view_->logMessage(outcome.message, outcome.caption);
    } else {
      view_->showMessage(outcome.message, outcome.caption);
    }
  }
  if (!view_) return;
  if (!closing_) view_->focus(focusAfterCommand());
  view_->commandEnded(command, outcome.succeeded());
  if (closing_) view_->closeWindow();
}

// Back to the button that ran the command where it is still enabled; else
// the next step: Open COM Port while idle, the first command of a device in
// hand. Never EXIT, where Enter would close the window.
int WindowController::focusAfterCommand() const {
  if (commandFrom_ != control::kStaticText && isEnabled(commandFrom_)) return commandFrom_;
  if (!working_) return control::kOpenPortButton;
  for (const res::ControlTemplate& control : res::kMainDialogControls)
    if (std::find(std::begin(kWorkingControls), std::end(kWorkingControls), control.id) !=
            std::end(kWorkingControls) &&
        isEnabled(control.id))
      return control.id;
  return control::kOpenPortButton;
}

void WindowController::closeRequested() {
  if (!running_) {
    if (view_) view_->closeWindow();
    return;
  }
  if (!view_ || questionOpen_) return;
  // Once a stop is under way there is nothing left to ask: the command is finishing.
  if (line_.stop.requested()) {
    view_->showMessage(std::string(text::kDeviceBusy), {});
    return;
  }
  questionOpen_ = true;
  view_->askToStop({std::string(stopQuestion(*running_)), std::string(text::kStopQuestionCaption),
                    StopAnswer::GoOn});
}

void WindowController::stopAnswered(bool stop) {
  if (!questionOpen_) return;
  questionOpen_ = false;
  // The command may have ended while the question was open: then this stops nothing.
  if (stop && running_) line_.stop.request(StopRequest::kFromWindow);
  if (pendingOutcome_) {
    const CommandOutcome outcome = *pendingOutcome_;
    pendingOutcome_.reset();
    present(*pendingCommand_, outcome);
  }
}

void WindowController::portSelected(int row) {
  // The command keeps the port it started with.
  if (running_ || row < 0 || row >= static_cast<int>(ports_.rows().size())) {
    if (view_) view_->selectPortRow(selectedRow_);
    return;
  }
  selectedRow_ = row;
}

void WindowController::portListOpening() {
  refreshPortTips();
}

void WindowController::refreshPortTips() {
  if (view_) view_->showPortTips(ports_.tips());
}

bool WindowController::chooseFolder(const std::filesystem::path& folder) {
  // A running command keeps the folder it started with.
  if (running_ || !isFolder(folder)) return false;
  inputs_.folder = folder;
  setText(control::kFolderLine, folderLine(folder));
  if (options_.folders) options_.folders->save(folder);
  return true;
}

bool WindowController::dropAccepted(const std::filesystem::path& path) const {
  return !running_ && (isFolder(path) || isRegularFile(path));
}

void WindowController::dropped(const std::filesystem::path& path) {
  if (running_) return;
  if (const std::optional<std::filesystem::path> folder = folderOfDrop(path)) {
    chooseFolder(*folder);
    return;
  }
  // Another file's folder would be used with the files that happen to be
  // there (an older CameraDB.sr beside "CameraDB (1).sr"): refused, naming
  // the names the device takes.
  if (view_) view_->showMessage(dropRefusal(path), {});
}

void WindowController::closeForSignal(int reason) {
  closing_ = true;
  line_.stop.request(reason);
  if (questionOpen_ && view_) view_->dismissStopQuestion();
  if (!running_ && view_) view_->closeWindow();
}

void WindowController::show(Shown what, std::string_view text) {
  if (what == Shown::Status) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (transferring_ && now - statusShownAt_ < kStatusInterval) {
      texts_[control::kStatusLine] = text;
      statusHeld_ = true;
      return;
    }
    statusShownAt_ = now;
    statusHeld_ = false;
  }
  setText(controlOf(what), std::string(text));
}

void WindowController::transferStarted(std::size_t total) {
  WindowView* view;
  std::string text;
  {
    std::lock_guard lock(mutex_);
    transferring_ = true;
    estimate_.start(total, TransferEstimate::Clock::now());
    text = estimate_.describe(TransferEstimate::Clock::now());
    view = view_;
  }
  if (view) view->showProgress(true, 0, text);
}

void WindowController::transferAdvanced(std::size_t done) {
  WindowView* view;
  std::optional<std::string> text;
  int percent;
  {
    std::lock_guard lock(mutex_);
    text = estimate_.refresh(done, TransferEstimate::Clock::now());
    percent = estimate_.percent();
    view = view_;
  }
  if (view && text) view->showProgress(true, percent, *text);
}

void WindowController::transferEnded() {
  WindowView* view;
  std::optional<std::string> heldStatus;
  {
    std::lock_guard lock(mutex_);
    transferring_ = false;
    if (statusHeld_) heldStatus = texts_[control::kStatusLine];
    statusHeld_ = false;
    view = view_;
  }
  if (view && heldStatus) view->showText(control::kStatusLine, *heldStatus);
  if (view) view->showProgress(false, 0, {});
}

}  // namespace kv

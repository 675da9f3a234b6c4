// kvupdate.exe: the tool's window on Windows.
#include <windows.h>
// Needs windows.h first.
#include <commctrl.h>
#include <objbase.h>

#include "operations/command_inputs.h"
#include "operations/device_line.h"
#include "ports/platform_link.h"
#include "win32/command_line_path.h"
#include "win32/console_answer.h"
#include "win32/dialog_queue.h"
#include "win32/main_window.h"
#include "win32/registry_folder_store.h"
#include "window/command_line_answer.h"
#include "window/port_catalog.h"
#include "window/threaded_runner.h"
#include "window/window_controller.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (const auto answer = kv::commandLineAnswer(kv::win32::commandLineArguments())) {
    kv::win32::showAnswer(answer->text, answer->exitStatus != 0);
    return answer->exitStatus;
  }
  // The manifest asks for common controls 6; this registers their classes.
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  // The taskbar button's progress is asked of the shell through COM.
  const bool comReady = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

  kv::DeviceLine line;
  line.link = kv::makePortLink(&line.stop);
  line.commandLine = kv::win32::commandLineBeside();
  kv::CommandInputs inputs;
  kv::ComPortCatalog ports;
  kv::win32::RegistryFolderStore folders;
  // Commands run on a worker thread; their ends come back as calls posted to the dialog.
  kv::win32::DialogQueue calls;
  kv::ThreadedRunner runner([&calls](std::function<void()> call) { calls.post(std::move(call)); });
  // The window's dump box says how the dump compares with the folder's CameraDB.sr.
  kv::WindowController controller(line, inputs, ports, runner,
                                  {.compareDump = true, .folders = &folders});
  kv::win32::MainWindow window(instance, controller, calls);
  window.run();
  if (comReady) CoUninitialize();
  return 0;
}

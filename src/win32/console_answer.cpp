#include "win32/console_answer.h"

#include <windows.h>
// Needs windows.h first.
#include <shellapi.h>

#include <algorithm>
#include <string_view>

#include "text/messages.h"
#include "win32/wide_text.h"

namespace kv::win32 {
namespace {

// The console's own output, whatever the standard handles are.
constexpr const wchar_t* kConsoleOutput = L"CONOUT$";

// Lines end in CR LF on Windows, as kvupdate-cli.exe writes them.
std::string withCrLf(std::string_view text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

bool writeWhole(HANDLE target, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
    if (!WriteFile(target, bytes.data(), piece, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// A window program has standard handles only where its starter redirected them.
bool toStandardHandle(DWORD handle, std::string_view text) {
  const HANDLE out = GetStdHandle(handle);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  return writeWhole(out, withCrLf(text));
}

// The text lands after the prompt that cmd.exe has already shown, as it does
// not wait for a window program.
bool toParentConsole(std::string_view text) {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  const HANDLE console =
      CreateFileW(kConsoleOutput, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  bool shown = false;
  if (console != INVALID_HANDLE_VALUE) {
    const std::wstring wide = widen(withCrLf(text));
    DWORD written = 0;
    shown = WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                          nullptr) != 0;
    CloseHandle(console);
  }
  FreeConsole();
  return shown;
}

}  // namespace

std::vector<std::string> commandLineArguments() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!arguments) return args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(arguments[i]));
  LocalFree(arguments);
  return args;
}

void showAnswer(const std::string& text, bool problem) {
  if (toStandardHandle(problem ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, text) ||
      toParentConsole(text))
    return;
  MessageBoxW(nullptr, widen(text).c_str(), widen(text::kProgramName).c_str(),
              MB_OK | (problem ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace kv::win32

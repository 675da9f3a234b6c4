#include "process/console_text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace kv {
namespace {

// The code page and the mode belong to the console, which outlives the
// program.
UINT consoleCodePage = 0;
DWORD consoleMode = 0;

// The runtime's buffers are written out after this runs: empty them first,
// so that the last texts are shown in UTF-8 too.
void giveCodePageBack() {
  std::fflush(stdout);
  std::fflush(stderr);
  SetConsoleOutputCP(consoleCodePage);
}

void giveModeBack() {
  std::fflush(stdout);
  SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), consoleMode);
}

}  // namespace

void showUtf8OnConsole() {
  consoleCodePage = GetConsoleOutputCP();
  if (consoleCodePage == 0 || consoleCodePage == CP_UTF8) return;
  if (SetConsoleOutputCP(CP_UTF8)) std::atexit(giveCodePageBack);
}

bool letConsoleTakeEscapes() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!GetConsoleMode(output, &consoleMode)) return false;
  if (consoleMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  if (!SetConsoleMode(output, consoleMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  std::atexit(giveModeBack);
  return true;
}

}  // namespace kv

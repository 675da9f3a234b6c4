#include "process/console_text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace kv {
namespace {

// The code page belongs to the console, which outlives the program.
UINT consoleCodePage = 0;

// The runtime's buffers are written out after this runs: empty them first,
// so that the last texts are shown in UTF-8 too.
void giveCodePageBack() {
  std::fflush(stdout);
  std::fflush(stderr);
  SetConsoleOutputCP(consoleCodePage);
}

}  // namespace

void showUtf8OnConsole() {
  consoleCodePage = GetConsoleOutputCP();
  if (consoleCodePage == 0 || consoleCodePage == CP_UTF8) return;
  if (SetConsoleOutputCP(CP_UTF8)) std::atexit(giveCodePageBack);
}

}  // namespace kv

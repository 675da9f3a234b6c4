// The tool's texts are UTF-8: names from the system (a port's name in
// Device Manager, a folder) may be in any language. A Windows console shows
// UTF-8 only in its UTF-8 code page, whatever the system's own is, and
// understands escape sequences only when asked to.
// Implemented in console_text_win32.cpp; a POSIX terminal needs nothing.
#pragma once

namespace kv {

// Sets the console's output code page to UTF-8 for the program's run and
// gives the console its own back when the program exits. Does nothing
// without a console. Bytes written to a file or a pipe stay as they are.
void showUtf8OnConsole();

// Asks the console behind standard output to act on escape sequences (the
// progress bar's "erase to the end of the line") for the program's run, and
// gives it its own mode back when the program exits. False when it can not:
// a console older than Windows 10 shows them as "←[K".
bool letConsoleTakeEscapes();

}  // namespace kv

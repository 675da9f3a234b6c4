// Texts that come from the system (paths, process names, USB strings) are
// anybody's bytes: a folder named in Latin-1, a process that renamed itself
// with escape sequences. Everything the tool shows of them passes through
// here, for the terminal, the window and JSON alike.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// `raw` with every byte that is not part of valid UTF-8, and every control
// character, written as \xNN. Backslashes stay as they are, so Windows paths
// read as usual and the function changes nothing it has already passed.
std::string printableText(std::string_view raw);

}  // namespace kv

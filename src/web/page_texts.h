// Texts of the page's own, where it says something the windows do not.
#pragma once

#include <string>

#include "operations/operation_texts.h"

namespace kv::web {

// A window's dump is on the disk once its box comes; the page's is not until
// the user saves it.
inline std::string dumpReadyMessage() {
  return std::string(text::kDumpFileName) +
         " is read and ready: save it with its link under the window.";
}

}  // namespace kv::web

// What the commands read and write besides the device: the folder of the
// input files, the dump's file there, and the buffer a file is loaded into.
#pragma once

#include <filesystem>

#include "image/update_image.h"
#include "text/messages.h"

namespace kv {

struct CommandInputs {
  // Where the input files are read and the dump is written; empty means the
  // current directory.
  std::filesystem::path folder;
  // Whether messages about the folder's files name it. A page has no folder
  // of the user's: its files were picked one by one.
  bool folderInMessages = true;
  // The dump's file in `folder`. Each of several ports run at once is given
  // its own, so that no two runs write, or compare, one file.
  std::filesystem::path dumpFile{text::kDumpFileName};
  // The file being uploaded or compared, loaded whole.
  UpdateImage image;

  std::filesystem::path dumpPath() const { return folder / dumpFile; }
};

}  // namespace kv

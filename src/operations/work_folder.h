// The folder a window reads CameraDB.sr and the wave files from and writes
// Dump.txt to. The user sees it in the window and may choose another, which
// is remembered for the next start. Each window stores it its own way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "operations/command_inputs.h"

namespace kv {

class FolderStore {
 public:
  virtual ~FolderStore() = default;
  // The folder chosen last time; nullopt when none was.
  virtual std::optional<std::filesystem::path> load() const = 0;
  virtual void save(const std::filesystem::path& folder) = 0;
};

// Where a window starts: the remembered folder while it still is one, else
// the current folder.
std::filesystem::path startFolder(const FolderStore& store);

// The folder as the user reads it: whole, from the root, made printable.
std::string folderForUser(const std::filesystem::path& folder);

// "Folder : PATH", the window's folder line and the second line of messages
// about the folder's files.
std::string folderLine(const std::filesystem::path& folder);

// `message` about a file of the inputs' folder, with the folder on a second
// line, so that the user knows where it was looked for; as it is where the
// user picked each file (a page).
std::string withFolderLine(std::string_view message, const CommandInputs& inputs);

// Whether `path` is a folder that can be used.
bool isFolder(const std::filesystem::path& path);

}  // namespace kv

// The folder a window reads CameraDB.sr and the wave files from and writes
// Dump.txt to. The user sees it in the window and may choose another, which
// is remembered for the next start. Each window stores it its own way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "operations/updater_context.h"
#include "window/window_model.h"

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

// The folder a file or folder dropped on the window stands for: a folder
// itself, a file its own folder; nullopt for anything else.
std::optional<std::filesystem::path> folderOfDropped(const std::filesystem::path& dropped);

// The folder as the user reads it: whole, from the root, made printable.
std::string folderForUser(const std::filesystem::path& folder);

// "Folder : PATH", the window's folder line and the second line of messages
// about the folder's files.
std::string folderLine(const std::filesystem::path& folder);

// `message` about a file of the context's folder, with the folder on a
// second line, so that the user knows where it was looked for; as it is
// where the user picked each file (a page).
std::string withFolderLine(std::string_view message, const UpdaterContext& context);

// Makes `folder` the one the commands use and the window shows. Refused (false)
// while a command runs, which keeps the folder it started with, and for
// anything that is not a folder.
bool useFolder(UpdaterContext& context, WindowModel& model, const std::filesystem::path& folder);

// useFolder, and remembered in `store` when taken.
bool chooseFolder(UpdaterContext& context, WindowModel& model, FolderStore& store,
                  const std::filesystem::path& folder);

}  // namespace kv

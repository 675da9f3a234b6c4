// The folder a front end works in: where a window starts, and how the folder
// is named to the user beside a message about one of its files.
#include "operations/work_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/memory_folder_store.h"
#include "support/simulated_device.h"

namespace kv::test {
namespace {

TEST(WorkFolderTest, StartsInTheRememberedFolderWhileItIsOneElseTheCurrentFolder) {
  TempFolder files;
  const std::filesystem::path current = std::filesystem::current_path();
  std::ofstream(files.path() / "file") << "x";
  const struct {
    std::optional<std::filesystem::path> saved;
    std::filesystem::path start;
  } cases[] = {
      {std::nullopt, current},              // first start
      {files.path(), files.path()},         // chosen last time
      {files.path() / "removed", current},  // gone since
      {files.path() / "file", current},     // not a folder
      {std::filesystem::path(), current},   // an empty value
  };
  for (const auto& c : cases) {
    MemoryFolderStore store;
    store.saved = c.saved;
    EXPECT_EQ(startFolder(store), c.start) << (c.saved ? c.saved->string() : "none");
  }
}

// The folder is named whole, from the root, as the user would find it; a
// page, whose files were picked one by one, names none.
TEST(WorkFolderTest, MessageAboutAFileNamesItsWholeFolderWhereTheUserHasOne) {
  const std::filesystem::path current = std::filesystem::current_path();
  const struct {
    std::filesystem::path folder;
    bool folderInMessages;
    std::string message;
  } cases[] = {
      {"", true, "Gone\nFolder : " + current.string()},
      {"sub/../other", true, "Gone\nFolder : " + (current / "other").string()},
      {"/home/ann/./kvupdate", true, "Gone\nFolder : /home/ann/kvupdate"},
      {"/home/ann/kvupdate", false, "Gone"},
  };
  for (const auto& c : cases) {
    CommandInputs inputs;
    inputs.folder = c.folder;
    inputs.folderInMessages = c.folderInMessages;
    EXPECT_EQ(withFolderLine("Gone", inputs), c.message) << c.folder;
  }
}

}  // namespace
}  // namespace kv::test

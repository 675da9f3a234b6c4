#include "operations/work_folder.h"

#include <system_error>

#include "text/messages.h"
#include "text/printable_text.h"

namespace kv {
namespace {

std::filesystem::path currentFolder() {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::filesystem::path(".") : current;
}

}  // namespace

bool isFolder(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

std::filesystem::path startFolder(const FolderStore& store) {
  const std::optional<std::filesystem::path> saved = store.load();
  return saved && isFolder(*saved) ? *saved : currentFolder();
}

std::string folderForUser(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path whole =
      std::filesystem::absolute(folder.empty() ? currentFolder() : folder, error);
  if (error) whole = folder;
  // Its name is whatever bytes its maker chose: shown escaped where they are
  // not printable UTF-8. A Windows name, UTF-16 made UTF-8, passes as it is.
  const std::u8string text = whole.lexically_normal().u8string();
  return printableText(std::string(text.begin(), text.end()));
}

std::string folderLine(const std::filesystem::path& folder) {
  return text::workFolder(folderForUser(folder));
}

std::string withFolderLine(std::string_view message, const CommandInputs& inputs) {
  if (!inputs.folderInMessages) return std::string(message);
  return std::string(message) + "\n" + folderLine(inputs.folder);
}

}  // namespace kv

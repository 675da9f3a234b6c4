#include "operations/work_folder.h"

#include <system_error>

#include "text/printable_text.h"
#include "operations/operation_texts.h"

namespace kv {
namespace {

bool isFolder(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

std::filesystem::path currentFolder() {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::filesystem::path(".") : current;
}

}  // namespace

std::filesystem::path startFolder(const FolderStore& store) {
  const std::optional<std::filesystem::path> saved = store.load();
  return saved && isFolder(*saved) ? *saved : currentFolder();
}

std::optional<std::filesystem::path> folderOfDropped(const std::filesystem::path& dropped) {
  if (isFolder(dropped)) return dropped;
  std::error_code error;
  if (std::filesystem::is_regular_file(dropped, error) && isFolder(dropped.parent_path()))
    return dropped.parent_path();
  return std::nullopt;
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
  return std::string(text::kWorkFolderPrefix) + folderForUser(folder);
}

std::string withFolderLine(std::string_view message, const UpdaterContext& context) {
  if (!context.folderInMessages) return std::string(message);
  return std::string(message) + "\n" + folderLine(context.folder);
}

bool useFolder(UpdaterContext& context, WindowModel& model, const std::filesystem::path& folder) {
  if (model.isBusy() || !isFolder(folder)) return false;
  context.folder = folder;
  model.setFieldText(DisplayField::FolderLine, folderLine(folder));
  return true;
}

bool chooseFolder(UpdaterContext& context, WindowModel& model, FolderStore& store,
                  const std::filesystem::path& folder) {
  if (!useFolder(context, model, folder)) return false;
  store.save(folder);
  return true;
}

}  // namespace kv

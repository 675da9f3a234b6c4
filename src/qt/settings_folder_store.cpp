#include "qt/settings_folder_store.h"

#include <QSettings>

#include "text/messages.h"

namespace kv::ui {
namespace {

constexpr const char* kFolderKey = "folder";

QSettings userSettings() {
  const QString program = QString::fromLatin1(text::kProgramName.data(),
                                              static_cast<qsizetype>(text::kProgramName.size()));
  return QSettings(program, program);
}

}  // namespace

// Kept as the path's own bytes, so that a folder whose name is not UTF-8 comes back as it was.
std::optional<std::filesystem::path> SettingsFolderStore::load() const {
  const QByteArray saved = userSettings().value(QString::fromLatin1(kFolderKey)).toByteArray();
  if (saved.isEmpty()) return std::nullopt;
  return std::filesystem::path(saved.toStdString());
}

void SettingsFolderStore::save(const std::filesystem::path& folder) {
  QSettings settings = userSettings();
  settings.setValue(QString::fromLatin1(kFolderKey), QByteArray::fromStdString(folder.native()));
  settings.sync();
}

}  // namespace kv::ui

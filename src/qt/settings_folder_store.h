// The window's folder, remembered in the user's settings file (QSettings:
// ~/.config/kvupdate/kvupdate.conf). It is the only saved setting.
#pragma once

#include "operations/work_folder.h"

namespace kv::ui {

class SettingsFolderStore final : public FolderStore {
 public:
  std::optional<std::filesystem::path> load() const override;
  void save(const std::filesystem::path& folder) override;
};

}  // namespace kv::ui

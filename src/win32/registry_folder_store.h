// The folder the user chose last, kept in the user's own part of the registry
// so that the next start opens in it: one value, "Folder", a REG_SZ holding
// the path by its wide name, under HKEY_CURRENT_USER\Software\kvupdate.
#pragma once

#include <string>
#include <string_view>

#include "operations/work_folder.h"

namespace kv::win32 {

inline constexpr std::wstring_view kSettingsKey = L"Software\\kvupdate";
inline constexpr std::wstring_view kFolderValue = L"Folder";

class RegistryFolderStore final : public FolderStore {
 public:
  // `key` under HKEY_CURRENT_USER; a test gives a key of its own.
  explicit RegistryFolderStore(std::wstring_view key = kSettingsKey) : key_(key) {}

  std::optional<std::filesystem::path> load() const override;
  // A value that cannot be written is not remembered; the folder is used all the same.
  void save(const std::filesystem::path& folder) override;

 private:
  std::wstring key_;
};

}  // namespace kv::win32

// A remembered folder that lives only as long as the test.
#pragma once

#include "operations/work_folder.h"

namespace kv::test {

class MemoryFolderStore final : public FolderStore {
 public:
  MemoryFolderStore() = default;
  explicit MemoryFolderStore(std::filesystem::path folder) : saved(std::move(folder)) {}
  std::optional<std::filesystem::path> load() const override { return saved; }
  void save(const std::filesystem::path& folder) override { saved = folder; }

  std::optional<std::filesystem::path> saved;
};

}  // namespace kv::test

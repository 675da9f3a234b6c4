// A file written beside its final name and put in its place only when
// finished, as a lock file is: a reader never sees half of it, an earlier
// file stays as it was until then, and a link or pipe of that name is
// replaced itself, never followed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kv {

class ReplacingFile {
 public:
  explicit ReplacingFile(std::filesystem::path target);
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates a new temporary file beside the target, exclusively. False when
  // none can be created, or when the target is a folder that it could never
  // replace.
  [[nodiscard]] bool create();
  // False from the first write that fails (a full disk, say) on.
  [[nodiscard]] bool write(std::string_view text);
  // Finishes the temporary file and renames it over the target.
  [[nodiscard]] bool commit();
  // Removes the temporary file; the target stays as it was.
  void discard();
  // Why the creation, the first write that failed or the commit failed, in
  // the system's words ("File too large"); empty when nothing failed or the
  // system gave no reason.
  const std::error_code& error() const { return error_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::error_code error_;
};

}  // namespace kv

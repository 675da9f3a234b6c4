#include "win32/folder_chooser.h"

#include <objbase.h>
#include <shobjidl.h>

#include <system_error>

#include "text/messages.h"
#include "win32/wide_text.h"

namespace kv::win32 {
namespace {

// Releases a COM interface when it goes.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (pointer_) pointer_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface** put() { return &pointer_; }
  void** putVoid() { return reinterpret_cast<void**>(&pointer_); }
  Interface* get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// The chooser needs a single-threaded apartment on the thread that shows it;
// the window's thread usually has one already, and then this only counts.
class Apartment {
 public:
  Apartment() : ready_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~Apartment() {
    if (ready_) CoUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;

 private:
  bool ready_;
};

}  // namespace

std::optional<std::filesystem::path> askForFolder(HWND owner, const std::filesystem::path& start) {
  const Apartment apartment;
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, dialog.putVoid())))
    return std::nullopt;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Folders only, and only those with a path: the commands open files by name.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  dialog->SetTitle(widen(text::kFolderChooserTitle).c_str());
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(start, error);
  ComRef<IShellItem> startItem;
  if (!error && SUCCEEDED(SHCreateItemFromParsingName(whole.c_str(), nullptr, IID_IShellItem,
                                                      startItem.putVoid())))
    dialog->SetFolder(startItem.get());
  if (dialog->Show(owner) != S_OK) return std::nullopt;
  ComRef<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.put()))) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
  std::filesystem::path folder(path);
  CoTaskMemFree(path);
  return folder;
}

}  // namespace kv::win32

#include "image/input_file_stream.h"

namespace kv {

// Windows hands the C runtime's files to no program the tool starts, and by
// its wide name a file opens whatever the folder's name is written in.
std::FILE* openInputFile(const std::filesystem::path& path) {
  return _wfopen(path.c_str(), L"rb");
}

}  // namespace kv

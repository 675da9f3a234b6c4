// Windows refuses plain names past 260 characters, where Wine does not: the
// form every file call of the dump is given must lift that limit whatever
// the name, so it is checked here as Windows would need it.
#include "files/long_path_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::test {
namespace {

TEST(LongPathForm, LiftsTheLimitOfPlainNamesAndLeavesPrefixedOnesAlone) {
  const std::wstring longFolder = LR"(C:\)" + std::wstring(250, L'f');
  const struct {
    std::wstring given;
    std::wstring expected;
  } cases[] = {
      {LR"(C:\data\Dump.txt)", LR"(\\?\C:\data\Dump.txt)"},
      // The prefix turns off the system's own clean-up of names: done first.
      {LR"(C:\data\..\Dump.txt)", LR"(\\?\C:\Dump.txt)"},
      {longFolder + LR"(\Dump.txt)", LR"(\\?\)" + longFolder + LR"(\Dump.txt)"},
      {LR"(\\server\share\Dump.txt)", LR"(\\?\UNC\server\share\Dump.txt)"},
      {LR"(\\?\C:\data\Dump.txt)", LR"(\\?\C:\data\Dump.txt)"},
      {LR"(\\.\COM3)", LR"(\\.\COM3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::filesystem::path(c.given).string());
    EXPECT_EQ(longPathForm(c.given), c.expected);
  }
  // A relative name is made whole from the current folder.
  const std::wstring relative = longPathForm(L"Dump.txt");
  EXPECT_TRUE(relative.starts_with(LR"(\\?\)"));
  EXPECT_TRUE(relative.ends_with(LR"(\Dump.txt)"));
}

}  // namespace
}  // namespace kv::test

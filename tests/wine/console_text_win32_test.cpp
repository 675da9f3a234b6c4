// kvupdate-cli.exe writes its UTF-8 texts to a console as UTF-16, so that the
// console shows them whatever its code page. The console itself is a fake
// here: Wine's tests run with standard output in a pipe.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "process/console_text.h"

namespace kv {
namespace {

// A flush may fall inside a character's bytes (a message written in pieces):
// the console still gets every character whole, never a stand-in for a cut.
TEST(ConsoleStreamBuf, GivesTheConsoleWholeCharactersWhereverAFlushFalls) {
  const std::string text = "Can not Open C:\\J\xC3\xBCrgen\\\xE6\xB8\xAC\xE8\xA9\xA6\n\xF0\x9F\x99\x82\n";
  const std::wstring expected = L"Can not Open C:\\J\u00fcrgen\\\u6e2c\u8a66\n\U0001F642\n";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::wstring shown;
    {
      ConsoleStreamBuf buffer([&](std::wstring_view piece) {
        shown += piece;
        return true;
      });
      std::ostream stream(&buffer);
      stream << text.substr(0, cut) << std::flush;
      stream << text.substr(cut) << std::flush;
    }
    EXPECT_EQ(shown, expected) << "flushed after byte " << cut;
  }
}

TEST(ConsoleStreamBuf, FailsTheStreamWhenTheConsoleTakesNothing) {
  ConsoleStreamBuf buffer([](std::wstring_view) { return false; });
  std::ostream stream(&buffer);
  stream << "Camera DataBase file update successful" << std::endl;
  EXPECT_TRUE(stream.bad());
}

}  // namespace
}  // namespace kv

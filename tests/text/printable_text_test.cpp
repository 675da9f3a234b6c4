// Texts from the system made printable: whatever the bytes, the result is
// valid UTF-8 without control characters, and printable text passes as it is.
#include "text/printable_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kv {
namespace {

// The cases expect valid UTF-8 above the control ranges to pass untouched and every other byte to
// become \x with two upper-case hex digits, one escape per byte, so the overlong C0 AF gives two
// escapes and the C1 control C2 9B, though valid UTF-8, gives two as well.
TEST(PrintableText, EscapesWhatATerminalOrAJsonWriterWouldChokeOn) {
  const struct {
    const char* name;
    std::string raw;
    std::string shown;
  } cases[] = {
      {"plain", "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"UTF-8", "/home/jo/Ger\xC3\xA4te \xE2\x82\xAC \xF0\x9F\x93\xA1",
       "/home/jo/Ger\xC3\xA4te \xE2\x82\xAC \xF0\x9F\x93\xA1"},
      {"Windows path", "\\\\.\\COM3", "\\\\.\\COM3"},
      {"Latin-1", "ports-\xE9t\xE9", "ports-\\xE9t\\xE9"},
      {"escape sequence", "\x1B]0;owned\x07\x1B[2J", "\\x1B]0;owned\\x07\\x1B[2J"},
      {"line breaks and tab", "a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
      {"DEL", "x\x7Fy", "x\\x7Fy"},
      {"C1 control",
       "x\xC2\x9B"
       "31m",
       "x\\xC2\\x9B31m"},
      {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
      {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"cut short at the end", "euro \xE2\x82", "euro \\xE2\\x82"},
      {"lone continuation", "\x80z", "\\x80z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = printableText(c.raw);
    EXPECT_EQ(shown, c.shown);
    // The escapes are plain printable ASCII, and a backslash passes unchanged as the Windows path
    // case shows, so a second pass must return the same text.
    EXPECT_EQ(printableText(shown), shown) << "printable text passes unchanged";
    // nlohmann::json throws when it dumps a string that is not valid UTF-8, so a dump without an
    // exception confirms the result is valid UTF-8.
    EXPECT_NO_THROW((void)nlohmann::json(shown).dump());
  }
}

}  // namespace
}  // namespace kv

#include "cli/terminal_text.h"

#include <gtest/gtest.h>

namespace ostrovane {
namespace {

TEST(EscapeForTerminal, ControlsAndBrokenUtf8BecomeVisibleEscapes) {
  struct TCase {
    const char* Text;
    const char* Shown;
  } cases[] = {
      {"fmt  16 bytes", "fmt  16 bytes"},
      {"\xE2\x82\xAC \xC3\xA9 \xEF\xBF\xBD", "\xE2\x82\xAC \xC3\xA9 \xEF\xBF\xBD"},  // printable non-ASCII stays
      {"a\x1B[2Jb", "a\\x1B[2Jb"},                                                   // clears the screen
      {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},                                    // retitles the window
      {"\t\r\n", "\\x09\\x0D\\x0A"},
      {"\x7F", "\\x7F"},
      {"\xC2\x9B"
       "31m",
       "\\u009B31m"},  // the one-character CSI of C1
      {"\x9B"
       "31m",
       "\\x9B31m"},                // the same byte alone is no UTF-8
      {"\xC0\x9B", "\\xC0\\x9B"},  // overlong forms hide controls
      {"\xE0\x80\x9B", "\\xE0\\x80\\x9B"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"ab\xE2\x82", "ab\\xE2\\x82"},                // cut short at the end
  };
  for (const TCase& c : cases) EXPECT_EQ(EscapeForTerminal(c.Text), c.Shown) << c.Shown;
}

}  // namespace
}  // namespace ostrovane

// The code page's characters: what labels, identifiers and dumps are made
// of. Each byte gives one printable character of valid UTF-8, so text made
// of them can go to a terminal or into JSON without a check of its own.
#include "platform/ansi_code_page.h"

#include <gtest/gtest.h>

#include "platform/utf8.h"

namespace ostrovane::testing {
namespace {

TEST(AnsiChar, EveryByteIsOnePrintableCharacterOfValidUtf8) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view character = AnsiChar(static_cast<unsigned char>(byte));
    EXPECT_EQ(CodePointCount(character), 1u) << byte;
    EXPECT_TRUE(IsDisplaySafe(character)) << byte;
    EXPECT_EQ(character == kPlaceholder, byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F ||
                                             byte == 0x90 || byte == 0x9D || byte == 0xAD)
        << byte;
  }
  EXPECT_EQ(AnsiChar('A'), "A");
  EXPECT_EQ(AnsiChar(0x80), "\xE2\x82\xAC");  // the euro sign
  EXPECT_EQ(AnsiToUtf8("\x1B[2J"), "\xEF\xBF\xBD[2J");
}

// What the checks of every text ask: valid UTF-8 and no control character,
// wherever in the text it stands, ASCII around it or not.
TEST(IsDisplaySafe, RefusesEveryControlAndEveryByteOutsideUtf8) {
  struct TCase {
    std::string Text;
    bool Safe;
    bool SafeWithLineBreaks;
  } cases[] = {
      {"", true, true},
      {"plain text, 123", true, true},
      {"caf\xC3\xA9 \xE2\x82\xAC", true, true},
      {"two\nlines", false, true},
      {"a\tb", false, false},
      {"\x1B[2J", false, false},
      {"end\x7F", false, false},           // DEL
      {"c1 \xC2\x9B here", false, false},  // U+009B, a C1 control
      {"lone \xFF byte", false, false},
      {"cut \xE2\x82", false, false},
      {"overlong \xC0\xAF", false, false},
      {std::string(100, 'a') + "\x01", false, false},  // past a long run of ASCII
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsDisplaySafe(c.Text), c.Safe) << c.Text;
    EXPECT_EQ(IsDisplaySafe(c.Text, true), c.SafeWithLineBreaks) << c.Text;
  }
}

}  // namespace
}  // namespace ostrovane::testing

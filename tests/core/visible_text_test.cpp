#include "platform/visible_text.h"

#include <gtest/gtest.h>

#include "hidden_characters.h"

namespace ostrovane {
namespace {

TEST(VisibleText, ControlsAndBrokenUtf8BecomeVisibleEscapes) {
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
      {"\xE2\x80\xAE"
       "[offset 56]",
       "\\u202E[offset 56]"},  // would reverse what follows
      {"a\xEF\xBB\xBF"
       "b",
       "a\\uFEFFb"},  // a zero-width no-break space
      // Their neighbours are printable and stay.
      {"\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\xA5\xD8\x9B", "\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\xA5\xD8\x9B"},
      // A line or paragraph separator would break a label's line.
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "a\\u2028b\\u2029"},
      // U+2027, U+2030, U+FFFC and U+034E, beside the separators and the format controls.
      {"\xE2\x80\xA7\xE2\x80\xB0\xEF\xBF\xBC\xCD\x8E", "\xE2\x80\xA7\xE2\x80\xB0\xEF\xBF\xBC\xCD\x8E"},
  };
  for (const TCase& c : cases) EXPECT_EQ(VisibleText(c.Text), c.Shown) << c.Shown;
}

TEST(VisibleText, EveryBidiControlAndZeroWidthCharacterIsEscaped) {
  for (const char32_t codePoint : testing::kBidiAndZeroWidth)
    EXPECT_EQ(VisibleText("a" + testing::Utf8(codePoint) + "b"), "a" + testing::Escaped(codePoint) + "b")
        << testing::Escaped(codePoint);
}

// Checked eight bytes at a time: every place in and around a word, with the
// bytes on either side of each edge of the printable range.
TEST(IsPrintableAscii, EveryByteOutsideTheRangeAnywhereIsFound) {
  for (std::size_t length = 1; length <= 19; ++length) {
    for (unsigned char fill : {0x20, 0x7E, 0x41}) {
      std::string text(length, static_cast<char>(fill));
      EXPECT_TRUE(IsPrintableAscii(text)) << length;
      for (std::size_t at = 0; at < length; ++at) {
        for (unsigned char outside : {0x00, 0x1F, 0x7F, 0x80, 0xFF}) {
          text[at] = static_cast<char>(outside);
          EXPECT_FALSE(IsPrintableAscii(text)) << length << " " << at << " " << int{outside};
        }
        text[at] = static_cast<char>(fill);
      }
    }
  }
  EXPECT_TRUE(IsPrintableAscii(""));
}

}  // namespace
}  // namespace ostrovane

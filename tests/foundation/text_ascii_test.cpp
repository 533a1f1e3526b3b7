/*
 * Tests that trimming removes only blanks or only control characters, and that case changes touch
 * only ASCII letters, in narrow and UTF-16 text.
 */
#include "foundation/text_ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(TextAscii, TrimsBlanksOrControlsOnly) {
  EXPECT_EQ(TextTrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TextTrimBlanks("\t a \r\n"), "\t a \r\n");  // only U+0020 is a blank
  EXPECT_EQ(TextTrimBlanks(u"   "), u"");
  EXPECT_EQ(TextTrimControls("\t\r\n a\x01" "b \x1F"), "a\x01" "b");
  // The explicit length keeps the leading NUL, which is a control and is trimmed.
  EXPECT_EQ(TextTrimControls(std::u16string_view(u"\0\u00A0x\u00A0", 4)), u"\u00A0x\u00A0");  // no-break space stays
  EXPECT_EQ(TextTrimControls("\xE9 "), "\xE9");  // bytes above 127 are no controls
}

TEST(TextAscii, CaseOfAsciiLettersOnly) {
  EXPECT_EQ(TextUpperAscii("aZ09_\xE9{`"), "AZ09_\xE9{`");
  EXPECT_EQ(TextLowerAscii("AZ@[\xC9"), "az@[\xC9");
  EXPECT_EQ(TextUpperAscii(u"\u00E9tat"), u"\u00E9TAT");
  EXPECT_EQ(TextLowerAscii(u"\u00C9TAT"), u"\u00C9tat");
}

}  // namespace

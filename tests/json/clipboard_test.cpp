/*
 * Tests the clipboard text setters and getter against the platform test clipboard.
 * PLT_ClipboardEmpty resets it and PLT_ClipboardFailNext makes a number of tries fail, so the
 * retry count and the error reported once all tries fail can be checked.
 */
#include "json/clipboard.h"

#include <gtest/gtest.h>

#include "foundation/http_state.h"
#include "platform/clipboard.h"

namespace {

TEST(Clipboard, SetAndGetText) {
  PLT_ClipboardEmpty();
  EXPECT_EQ(INT_GetClipboardText(), u"");
  HTP_SetClipboard(u"caf\u00E9 \U0001F600");
  EXPECT_EQ(INT_GetClipboardText(), u"caf\u00E9 \U0001F600");
  HTP_ClearLastError(1);
  // An empty text is ignored: the earlier text stays and the error code stays zero.
  HTP_SetClipboard(u"");  // leaves the clipboard alone, records nothing
  EXPECT_EQ(INT_GetClipboardText(), u"caf\u00E9 \U0001F600");
  EXPECT_EQ(HTP_GetLastErrorCode(), 0u);
  EXPECT_EQ(INT_SetClipboardUtf8("na\xC3\xAFve"), 1);
  EXPECT_EQ(INT_GetClipboardText(), u"na\u00EFve");
  EXPECT_EQ(INT_SetClipboardUtf8("bad \xFF"), 1);  // invalid UTF-8 survives as U+FFFD
  EXPECT_EQ(INT_GetClipboardText(), u"bad \uFFFD");
}

TEST(Clipboard, RetriesAndReportsAFailure) {
  PLT_ClipboardEmpty();
  HTP_ClearLastError(1);
  // Four failing tries still succeed on the fifth, with no error left behind.
  PLT_ClipboardFailNext(4, 5);  // held elsewhere for four tries: the fifth works
  HTP_SetClipboard(u"fifth");
  EXPECT_EQ(INT_GetClipboardText(), u"fifth");
  EXPECT_EQ(HTP_GetLastErrorCode(), 0u);

  // Failing five tries exhausts the retries, so the call returns 0, the old text remains and code
  // 5 is reported in the message shown.
  PLT_ClipboardFailNext(5, 5);
  EXPECT_EQ(INT_SetClipboardUtf8("never"), 0);
  EXPECT_EQ(INT_GetClipboardText(), u"fifth");
  EXPECT_EQ(HTP_GetLastErrorCode(), 5u);
  EXPECT_NE(HTP_GetLastErrorText().find(
                "HTP_SetClipboard (URL: CLIPBOARD SET TEXT failed after retries...): Error ( 5): Access is denied."),
            std::string::npos)
      << HTP_GetLastErrorText();
  // Resets the failure injection so later tests see a working clipboard.
  PLT_ClipboardFailNext(0, 0);
  HTP_ClearLastError(1);
}

}  // namespace

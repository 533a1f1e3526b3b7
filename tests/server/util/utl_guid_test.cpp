/*
 * Checks that UTL_NewGuidText gives 38 characters in braces, hyphens at positions 9, 14, 19 and
 * 24, upper-case hex elsewhere, and different text on two calls.
 */
#include "server/util/utl_guid.h"

#include <gtest/gtest.h>

TEST(Guid, RegistryFormUpperCaseAndUnique) {
  std::u16string a = UTL_NewGuidText(), b = UTL_NewGuidText();
  ASSERT_EQ(a.size(), 38u);
  EXPECT_NE(a, b);
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (i == 0) EXPECT_EQ(c, u'{');
    else if (i == 37) EXPECT_EQ(c, u'}');
    else if (i == 9 || i == 14 || i == 19 || i == 24) EXPECT_EQ(c, u'-');
    else EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << i;
  }
}

/*
 * Builds a random version-4 GUID text: sixteen random bytes have their version nibble set to 4 and
 * their variant bits to 10, then are printed as 32 upper-case hex digits in five groups inside
 * braces, 38 characters in all.
 */
#include "server/util/utl_guid.h"

#include <cstdio>

#include "json/encoding.h"
#include "platform/clock.h"

std::u16string UTL_NewGuidText() {
  unsigned char b[16];
  PLT_RandomBytes(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return INT_Utf8ToWstr(text);
}

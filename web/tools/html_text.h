// Readable text from HTML: a quick test whether a text looks like HTML, a
// decoder of the common character entities, and a one-pass converter from
// HTML to plain text with line breaks at block tags. Pure text routines on
// UTF-16, no state between calls; they know no document tree, no nesting
// and no attributes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True when the first 4096 units, upper-cased, hold "<HTML", "<!DOCTYPE",
// "<BODY", "<HEAD", "<SCRIPT" or "<DIV" anywhere; an empty text is not HTML.
bool INT_Web_LooksLikeHtml(std::u16string_view text);

// The text with each "&...;" candidate (from an ampersand to the next
// semicolon, wherever it is) replaced when it names &amp; &lt; &gt; &quot;
// &#39; &apos; &nbsp; (any case; &nbsp; gives a plain space) or a numeric
// value 0..65535 (&#N; decimal, &#xN; hexadecimal: the leading digits of
// the base, digit text starting with another character reading as 0);
// anything else stays as it is.
std::u16string INT_Web_DecodeEntities(std::u16string_view text);

// HTML to text: tags dropped, script and style blocks and comments dropped
// with their contents, whitespace runs as one space, CR LF at br, p, div,
// li (and their closing forms) and every tag whose name begins with H;
// entities decoded and blanks trimmed at both ends. A max_chars below 1
// counts as 50000. At most max(6 x max_chars, 20000) input units are read,
// and the output stops once it holds max_chars units (a line break written
// at the limit may leave it one longer); `truncated` is 1 when the input or
// the output was cut, else 0. One pass over the capped input.
std::u16string INT_Web_HtmlToText(std::u16string_view html, std::int32_t max_chars, std::int32_t& truncated);

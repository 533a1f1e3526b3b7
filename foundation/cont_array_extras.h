// Operations across the QdArr, ExArr and SsArr families, and SsArr's files,
// lines and folder listings.
//
// Where an operation takes an array of any of the three kinds (the target of
// a copy, a companion, the array of ArrSwap), the kind is told by the handle's
// magic alone; another magic gives 151, handle 0 gives 155.
//
// Conversions: a number becomes its standard number text (" 5", "-2.5",
// number_text.h); a text becomes a number by the standard conversion; an
// extended value becomes a 64-bit integer rounded to the nearest, an exact
// half to the even neighbour (outside the range or NaN:
// -9223372036854775808).
//
// File names and folders are byte texts in the ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/cont_core.h"

// ---- converting copies ----
// The target is resized to the source's count and receives every item
// converted to its own kind. Source and target may be the same array.
void SsArrCopyTo(ContHandle source, ContHandle target);
void QdArrCopyTo(ContHandle source, ContHandle target);
void ExArrCopyTo(ContHandle source, ContHandle target);

// ---- SsArr files, texts and lines ----
// The store image as the whole content of the file (created when missing);
// 154 when the file cannot be opened or written.
void SsArrFileStore(ContHandle h, std::string_view file_name);
// The items from the store image in the file (a missing file is created
// empty and empties the array); 154 when the file cannot be read or its
// content does not restore.
void SsArrFileRestore(ContHandle h, std::string_view file_name);
// Every text followed by CR LF, the last one too.
std::string SsArrJoinLines(ContHandle h);
// The items become the pieces of the text between CR LF pairs; a lone CR or
// LF stays inside its piece, a trailing CR LF adds no empty last piece.
void SsArrSplitLines(ContHandle h, std::string_view text);
// The items become the lines of an existing file: a line ends at CR (an LF
// right after it belongs to that end, a lone LF stays in the line) and a
// byte 26 ends the text. A missing file gives 154.
void SsArrLoadLines(ContHandle h, std::string_view file_name);
// Writes every text followed by CR LF as the whole content of the file.
void SsArrSaveLines(ContHandle h, std::string_view file_name);
// The items become the names of the ordinary files in the folder (not
// hidden, not system, no folders) matching the mask, in the folder's own
// order; FilePaths gives the folder, one backslash and the name. A folder
// that does not exist gives an empty array and no error.
void SsArrFileNames(ContHandle h, std::string_view folder, std::string_view pattern);
void SsArrFilePaths(ContHandle h, std::string_view folder, std::string_view pattern);

// ---- sorts that move a companion array ----
// SortWith sorts the lead ascending (an SsArr lead in its own compare order)
// and makes every exchange in the companion too. A companion whose count is
// not the lead's is first reset to the positions 1..n (numbers, or " 1",
// " 2", ... for an SsArr), so that afterwards it tells where each item came
// from. Leads of fewer than 2 items change nothing. Not stable. NaN values
// of an ExArr lead sort after every number.
void QdArrSortWith(ContHandle lead, ContHandle companion);
void ExArrSortWith(ContHandle lead, ContHandle companion);
void SsArrSortWith(ContHandle lead, ContHandle companion);
// SortAlong: a QdArr lead with a QdArr or SsArr companion, which is only
// grown when shorter (new items 0 or empty) and never reset; its items
// beyond the lead's count stay where they are.
void QdArrSortAlong(ContHandle lead, ContHandle companion);
// The workers, by lead and companion kind.
void QdArrSortWithQdArr(ContHandle lead, ContHandle companion);
void QdArrSortWithExArr(ContHandle lead, ContHandle companion);
void QdArrSortWithSsArr(ContHandle lead, ContHandle companion);
void ExArrSortWithQdArr(ContHandle lead, ContHandle companion);
void ExArrSortWithExArr(ContHandle lead, ContHandle companion);
void ExArrSortWithSsArr(ContHandle lead, ContHandle companion);
void SsArrSortWithQdArr(ContHandle lead, ContHandle companion);
void SsArrSortWithExArr(ContHandle lead, ContHandle companion);
void SsArrSortWithSsArr(ContHandle lead, ContHandle companion);
void QdArrSortAlongQdArr(ContHandle lead, ContHandle companion);
void QdArrSortAlongSsArr(ContHandle lead, ContHandle companion);

// Exchanges items a and b of a QdArr, ExArr or SsArr: a or b below 1 or
// beyond the count gives 152; a = b changes nothing whatever the array.
void ArrSwap(ContHandle array, std::int32_t a, std::int32_t b);

#pragma once

#include "runtime/ansi_string.h"

namespace runtime {

// Position (from 1) of the first occurrence of sub in s; 0 when absent or either is empty.
int Pos(const AnsiString& sub, const AnsiString& s);

// count characters of s from index (from 1). An index below 1 counts as 1; the result is empty
// when index lies beyond the end or count <= 0; a count past the end is cut to what remains.
AnsiString Copy(const AnsiString& s, int index, int count);

} // namespace runtime

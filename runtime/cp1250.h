#pragma once

#include "runtime/ansi_string.h"

#include <string>
#include <string_view>

namespace runtime {

// Every byte maps to one character; the bytes the code page leaves undefined map to the control
// characters of the same number, so decoding and encoding again gives back the same bytes.
std::u16string Cp1250ToUtf16(const AnsiString& bytes);

// A character the code page lacks (a surrogate pair counts as one) becomes "?".
AnsiString Utf16ToCp1250(std::u16string_view text);

} // namespace runtime

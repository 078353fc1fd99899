/*
 * Converts between positions counted from 1 and the string's offsets from 0.
 */
#include "runtime/strings.h"

#include <cstdint>

namespace runtime {

int Pos(const AnsiString& sub, const AnsiString& s) {
    if (sub.empty() || s.empty())
        return 0;
    size_t at = s.find(sub);
    return at == AnsiString::npos ? 0 : int(at) + 1;
}

AnsiString Copy(const AnsiString& s, int index, int count) {
    if (index < 1)
        index = 1;
    const int64_t length = int64_t(s.size());
    if (index > length || count <= 0)
        return {};
    // With "abc", index 2 and count 9, offset 1 leaves two characters, giving "bc".
    return s.substr(size_t(index - 1), size_t(count));
}

} // namespace runtime

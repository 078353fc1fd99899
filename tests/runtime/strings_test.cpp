#include "runtime/strings.h"

#include <gtest/gtest.h>

#include <climits>

using runtime::AnsiString;

namespace {

TEST(Pos, CountsFromOneAndGivesZeroWhenAbsentOrEmpty) {
    struct Case {
        AnsiString sub, s;
        int expected;
    };
    const Case cases[] = {
        {"a", "abc", 1},
        {"c", "abc", 3},
        {"abc", "abc", 1},
        {"bc", "abcbc", 2},      // the first of two
        {"d", "abc", 0},         // absent
        {"abcd", "abc", 0},      // longer than the text
        {"a", "Aa", 2},          // letters are compared as they are
        {"\xE8", "\xC8\xE8", 2}, // bytes of code page 1250, no case folding
        {",", "Eva,Ivo,90", 4},
        {"", "abc", 0},
        {"a", "", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runtime::Pos(c.sub, c.s), c.expected) << "'" << c.sub << "' in '" << c.s << "'";
    }
}

TEST(Copy, ClampsTheStartAndCutsTheCountToWhatRemains) {
    struct Case {
        AnsiString s;
        int index, count;
        AnsiString expected;
    };
    const Case cases[] = {
        {"abcde", 1, 3, "abc"},
        {"abcde", 2, 2, "bc"},
        {"abcde", 5, 1, "e"},
        {"abcde", 0, 2, "ab"}, // an index below 1 counts as 1, the count stays
        {"abcde", -5, 2, "ab"},
        {"abcde", INT_MIN, 1, "a"},
        {"abcde", 4, 10, "de"}, // cut to what remains
        {"abcde", 1, INT_MAX, "abcde"},
        {"abcde", 6, 1, ""}, // beyond the end
        {"abcde", INT_MAX, 1, ""},
        {"abcde", 3, 0, ""},
        {"abcde", 3, -1, ""},
        {"abcde", 0, 0, ""},
        {"", 1, 1, ""},
        {"", 0, 5, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runtime::Copy(c.s, c.index, c.count), c.expected)
            << "Copy('" << c.s << "', " << c.index << ", " << c.count << ")";
    }
}

} // namespace

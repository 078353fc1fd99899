/*
 * Checks the conversion between one-byte text and UTF-16 in both directions. The round trip over
 * all 256 bytes shows that none is lost, but it would still pass if two characters were swapped
 * both ways, so a table of chosen bytes and some literal strings fix the actual characters. The
 * last test covers the direction that can lose information, UTF-16 to bytes.
 */
#include "runtime/cp1250.h"

#include <gtest/gtest.h>

using runtime::AnsiString;

namespace {

TEST(Cp1250, EveryByteComesBackFromItsCharacter) {
    AnsiString all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::u16string text = runtime::Cp1250ToUtf16(all);
    // Byte 0 comes first, so a conversion that stopped at a terminator would fail here.
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(runtime::Utf16ToCp1250(text), all);
}

TEST(Cp1250, MapsBytesToTheirCharacters) {
    struct Case {
        unsigned char byte;
        char16_t character;
    };
    const Case cases[] = {
        {0x41, u'A'},
        {0x1A, 0x001A},
        {0x7F, 0x007F},
        {0x80, u'€'},
        {0x8A, u'Š'},
        {0x9A, u'š'},
        {0xA0, 0x00A0},
        {0xC8, u'Č'},
        {0xE8, u'č'},
        {0xF3, u'ó'},
        {0xBE, u'ľ'},
        {0xFF, u'˙'},
        // undefined in the code page: the control character of the same number
        {0x81, 0x0081},
        {0x83, 0x0083},
        {0x88, 0x0088},
        {0x90, 0x0090},
        {0x98, 0x0098},
    };
    for (const Case& c : cases) {
        const AnsiString byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(runtime::Cp1250ToUtf16(byte), std::u16string(1, c.character))
            << "byte " << int(c.byte);
    }
}

TEST(Cp1250, EncodesTheGameTexts) {
    EXPECT_EQ(runtime::Utf16ToCp1250(u"Skóre"), "Sk\xF3re");
    // The literal is split because a hexadecimal escape takes every hexadecimal digit after it:
    // unsplit, the a would become part of the escape.
    EXPECT_EQ(runtime::Utf16ToCp1250(u"Čas"), "\xC8"
                                              "as");
    EXPECT_EQ(runtime::Cp1250ToUtf16("Sk\xF3re : 0     \xC8"
                                     "as :60"),
              u"Skóre : 0     Čas :60");
}

TEST(Cp1250, TurnsCharactersTheCodePageLacksIntoQuestionMarks) {
    struct Case {
        std::u16string text;
        AnsiString expected;
    };
    // An unpaired half costs one question mark and must not swallow its neighbour: DC00 followed
    // by a gives ?a.
    const Case cases[] = {
        {u"Ж", "?"},
        {u"ñ", "?"}, // Spanish, not Central European
        {u"a\u4E2Db", "a?b"},
        {u"😀", "?"}, // a surrogate pair is one character
        {u"x😀😀y", "x??y"},
        {std::u16string(1, char16_t(0xD800)), "?"}, // half a pair on its own
        {std::u16string{char16_t(0xDC00), u'a'}, "?a"},
        {u"\u0080", "?"}, // the byte 80 is the euro sign, not this control character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runtime::Utf16ToCp1250(c.text), c.expected);
    }
}

} // namespace

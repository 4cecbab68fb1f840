/*
 * Tests the Randomizer methods that build text and identifiers. Most cases draw from a seeded
 * generator and match the result against a pattern or a length, while a scripted source fixes the
 * characters where their order matters. The GUID test runs two generators with the same seed side
 * by side, so that raw bytes from one predict the identifiers from the other.
 */
#include "fakedata/randomizer.h"

#include "scriptedsource.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using vintrell::fakedata::testing::ScriptedSource;

namespace {

TEST(RandomizerText, CharactersComeFromTheirSets)
{
    struct Case
    {
        const char *name;
        std::function<QString(Randomizer &)> draw;
        const char *pattern;
    };
    // The patterns are anchored at both ends, so they check the length as well as the characters.
    // An absent length stands for 40 to 80 characters, and both ends of a length or character
    // range can occur.
    const Case cases[] = {
        {"hash lower", [](Randomizer &r) { return r.Hash(40, false); }, "^[0-9a-f]{40}$"},
        {"hash upper", [](Randomizer &r) { return r.Hash(12, true); }, "^[0-9A-F]{12}$"},
        {"hexadecimal", [](Randomizer &r) { return r.Hexadecimal(4, "0x"); }, "^0x[0-9a-f]{4}$"},
        {"hexadecimal no prefix", [](Randomizer &r) { return r.Hexadecimal(3, ""); }, "^[0-9a-f]{3}$"},
        {"alphanumeric", [](Randomizer &r) { return r.AlphaNumeric(30); }, "^[0-9a-z]{30}$"},
        {"string", [](Randomizer &r) { return r.String(std::optional<int>(25), u'k', u'm'); }, "^[k-m]{25}$"},
        {"string absent length", [](Randomizer &r) { return r.String(std::nullopt, u'A', u'B'); }, "^[AB]{40,80}$"},
        {"string min max", [](Randomizer &r) { return r.String(2, 4, u'0', u'1'); }, "^[01]{2,4}$"},
        {"string2", [](Randomizer &r) { return r.String2(9, "xy"); }, "^[xy]{9}$"},
        {"string2 range", [](Randomizer &r) { return r.String2(0, 3, "q"); }, "^q{0,3}$"},
    };
    Randomizer r(12);
    for (const Case &c : cases) {
        for (int i = 0; i < 20; ++i) {
            const QString value = c.draw(r);
            EXPECT_TRUE(QRegularExpression(c.pattern).match(value).hasMatch()) << c.name << ": " << value.toStdString();
        }
    }
}

TEST(RandomizerText, CharsDrawEachUnitInOrder)
{
    auto source = std::make_shared<ScriptedSource>();
    // Offsets count from the first character: 0, 2 and 1 above 'a' give a, c, b.
    source->rangeOffsets = {0, 2, 1};
    Randomizer r(source);
    EXPECT_EQ(r.Chars(u'a', u'c', 3), (QList<QChar>{u'a', u'c', u'b'}));
    EXPECT_THROW(r.Chars(u'a', u'c', -1), ArgumentOutOfRangeError);
}

TEST(RandomizerText, EmptyCharacterSetFailsOnlyWhenACharacterIsNeeded)
{
    // With length 0 the empty set is not consulted, so the call succeeds; the first character
    // needed makes it fail.
    Randomizer r(1);
    EXPECT_EQ(r.String2(0, ""), "");
    EXPECT_THROW(r.String2(1, ""), vintrell::core::ArgumentError);
    EXPECT_THROW(r.Hash(-1), ArgumentOutOfRangeError);
}

// The order is cut, trim, pad. In the second case "abc def" is cut to four characters, trimmed to
// "abc" and then padded to five, so the minimum wins even though it is above the maximum. Padding
// uses A to Z, which the inner loop checks from the end of the expected prefix onwards.
TEST(RandomizerText, ClampStringCutsTrimsAndPads)
{
    struct Case
    {
        QString text;
        std::optional<int> min;
        std::optional<int> max;
        QString expectedPrefix;
        int expectedLength;
    };
    const Case cases[] = {
        {"abc def", std::nullopt, 4, "abc", 3},  // cut to "abc " and trimmed
        {"abc def", 5, 4, "abc", 5},             // then two random letters
        {"abcdef", std::nullopt, 3, "abc", 3},
        {"ab", 4, std::nullopt, "ab", 4},
        {"abcdef", 2, 10, "abcdef", 6},
        {"", std::nullopt, std::nullopt, "", 0},
    };
    Randomizer r(3);
    for (const Case &c : cases) {
        const QString out = r.ClampString(c.text, c.min, c.max);
        EXPECT_EQ(out.size(), c.expectedLength) << c.text.toStdString();
        EXPECT_TRUE(out.startsWith(c.expectedPrefix)) << out.toStdString();
        for (qsizetype i = c.expectedPrefix.size(); i < out.size(); ++i)
            EXPECT_TRUE(out[i] >= u'A' && out[i] <= u'Z') << out.toStdString();
    }
    EXPECT_THROW(r.ClampString("abc", std::nullopt, -1), ArgumentOutOfRangeError);
}

TEST(RandomizerText, GuidIsSixteenDrawnBytesInTheSystemOrder)
{
    // Equal seeds keep the two generators in step as long as both use the same number of bytes.
    // The Uuid() check at the end relies on this, as it compares the second 16 bytes of each.
    Randomizer bytes(77), guids(77);
    const QByteArray expected = bytes.Bytes(16);
    const auto guid = guids.Guid();
    EXPECT_EQ(guid.toQByteArray(), expected);
    // The first group is the first four bytes read as a little-endian number.
    const QString text = guid.ToString();
    // Turns bytes 0 to 3 round, so that bytes 01 02 03 04 would read 04030201 in the text.
    QByteArray reversed;
    for (int i = 3; i >= 0; --i)
        reversed.append(expected[i]);
    const QString firstGroup = QString::fromLatin1(reversed.toHex());
    EXPECT_TRUE(text.startsWith(firstGroup)) << text.toStdString();
    EXPECT_EQ(guids.Uuid().toQByteArray(), bytes.Bytes(16));
}

} // namespace

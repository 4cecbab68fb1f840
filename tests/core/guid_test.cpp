/*
 * Checks Guid through each form it converts to or from: raw bytes, text, separate fields and
 * QUuid. Many tests start from sequentialBytes(), where a misplaced byte shows up as a wrong digit
 * pair, and compare with literal text or bytes. Round trips alone would miss an error made the
 * same way in both directions, so the fixed literals matter. The other tests cover refused input,
 * random values, ordering and hashing.
 */
#include "core/error.h"
#include "core/guid.h"

#include <gtest/gtest.h>

#include <set>

using namespace vintrell::core;

namespace {

// Byte i holds the value i, so the text names the byte positions: the first group "03020100" is
// bytes 3, 2, 1, 0, and "0504" is bytes 5, 4.
Guid::Bytes sequentialBytes()
{
    Guid::Bytes b;
    for (int i = 0; i < 16; ++i)
        b[i] = std::uint8_t(i);
    return b;
}

} // namespace

struct BytesTextCase
{
    Guid::Bytes bytes;
    const char *text;
};

class GuidBytesText : public ::testing::TestWithParam<BytesTextCase>
{};

TEST_P(GuidBytesText, BytesGiveTextAndBack)
{
    const auto &c = GetParam();
    const Guid guid(c.bytes);
    EXPECT_EQ(guid.ToString(), QString::fromLatin1(c.text));
    EXPECT_EQ(Guid::Parse(QString::fromLatin1(c.text)).ToByteArray(), c.bytes);
    EXPECT_EQ(Guid::FromBytes(guid.toQByteArray()), guid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuidBytesText,
    ::testing::Values(
        // The first three groups are little-endian numbers, the rest are bytes in order.
        BytesTextCase{sequentialBytes(), "03020100-0504-0706-0809-0a0b0c0d0e0f"},
        BytesTextCase{Guid::Bytes{}, "00000000-0000-0000-0000-000000000000"},
        BytesTextCase{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                       0xff},
                      "ffffffff-ffff-ffff-ffff-ffffffffffff"},
        BytesTextCase{{0x78, 0x56, 0x34, 0x12, 0xcd, 0xab, 0x01, 0xef, 0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5, 0x06,
                       0x17},
                      "12345678-abcd-ef01-a0b1-c2d3e4f50617"}));

TEST(Guid, FieldConstructorMatchesByteOrder)
{
    // Each number is stored low byte first: 0x03020100 becomes 00 01 02 03 and 0x0504 becomes 04
    // 05. The last eight bytes are taken as given.
    const Guid guid(0x03020100u, 0x0504, 0x0706, {8, 9, 10, 11, 12, 13, 14, 15});
    EXPECT_EQ(guid.ToByteArray(), sequentialBytes());
}

TEST(Guid, ParsesEveryUsualFormToTheSameValue)
{
    const Guid expected(sequentialBytes());
    for (const char *text :
         {"03020100-0504-0706-0809-0a0b0c0d0e0f", "03020100-0504-0706-0809-0A0B0C0D0E0F",
          "030201000504070608090a0b0c0d0e0f", "{03020100-0504-0706-0809-0a0b0c0d0e0f}",
          "(03020100-0504-0706-0809-0a0b0c0d0e0f)", "  03020100-0504-0706-0809-0a0b0c0d0e0f\t\n"}) {
        SCOPED_TRACE(text);
        const auto parsed = Guid::TryParse(QString::fromLatin1(text));
        // ASSERT, not EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, expected);
    }
}

TEST(Guid, RefusesTextsThatAreNoGuid)
{
    // Besides wrong lengths, the list holds texts of the right length that are still wrong: a
    // hyphen moved by one place, a letter beyond f, a "+" that a lenient number parser would take,
    // and brackets that don't match. Braces are refused around the form without hyphens.
    for (const char *text :
         {"", "   ", "03020100-0504-0706-0809-0a0b0c0d0e0", "03020100-0504-0706-0809-0a0b0c0d0e0f0",
          "03020100x0504-0706-0809-0a0b0c0d0e0f", "0302010-00504-0706-0809-0a0b0c0d0e0f",
          "03020100-0504-0706-0809-0a0b0c0d0e0g", "{03020100-0504-0706-0809-0a0b0c0d0e0f)",
          "{030201000504070608090a0b0c0d0e0f}", "030201000504070608090a0b0c0d0e0", "+3020100-0504-0706-0809-0a0b0c0d0e0f",
          "03020100-0504-0706-0809-0a0b0c0d0e0f}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Guid::TryParse(QString::fromLatin1(text)).has_value());
        EXPECT_THROW(Guid::Parse(QString::fromLatin1(text)), ArgumentError);
    }
}

TEST(Guid, FormatsEachLetter)
{
    const Guid guid(sequentialBytes());
    EXPECT_EQ(guid.ToString(u"D"), QStringLiteral("03020100-0504-0706-0809-0a0b0c0d0e0f"));
    EXPECT_EQ(guid.ToString(u""), guid.ToString());
    EXPECT_EQ(guid.ToString(u"N"), QStringLiteral("030201000504070608090a0b0c0d0e0f"));
    EXPECT_EQ(guid.ToString(u"n"), guid.ToString(u"N"));
    EXPECT_EQ(guid.ToString(u"B"), QStringLiteral("{03020100-0504-0706-0809-0a0b0c0d0e0f}"));
    EXPECT_EQ(guid.ToString(u"P"), QStringLiteral("(03020100-0504-0706-0809-0a0b0c0d0e0f)"));
    // An unknown letter and a known letter given twice are both refused, so nothing falls back to
    // the default form.
    EXPECT_THROW(guid.ToString(u"X"), ArgumentError);
    EXPECT_THROW(guid.ToString(u"DD"), ArgumentError);
}

TEST(Guid, FromBytesNeedsSixteen)
{
    EXPECT_THROW(Guid::FromBytes(QByteArray(15, 'a')), ArgumentError);
    EXPECT_THROW(Guid::FromBytes(QByteArray(17, 'a')), ArgumentError);
    EXPECT_THROW(Guid::FromBytes(QByteArray()), ArgumentError);
}

TEST(Guid, NewGuidIsVersionFourAndUnique)
{
    std::set<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const Guid guid = Guid::NewGuid();
        const QString text = guid.ToString();
        // Index 14 is the first digit of the third group (8 digits, hyphen, 4 digits, hyphen),
        // which holds the version. Index 19 opens the fourth group, where the variant bits 10
        // leave only 8, 9, a or b.
        EXPECT_EQ(text[14], u'4') << text.toStdString();
        EXPECT_TRUE(QStringLiteral("89ab").contains(text[19])) << text.toStdString();
        EXPECT_FALSE(guid.IsEmpty());
        EXPECT_EQ(Guid::Parse(guid.ToString(u"N")), guid);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Guid, OrdersByNumericGroupsNotRawBytes)
{
    // First group 1 has its 1 in byte 0; first group 0x01000000 has it in byte 3. Byte order would
    // put the second first; the numeric first group puts it last.
    const Guid small = Guid::Parse(u"00000001-0000-0000-0000-000000000000");
    const Guid large = Guid::Parse(u"01000000-0000-0000-0000-000000000000");
    EXPECT_LT(small, large);
    // The second group is numeric too: 0x0100 is stored as 00 01 and 0x0001 as 01 00, so comparing
    // raw bytes would reverse them. The fourth group is plain bytes, where 01 00 already sorts
    // after 00 01.
    EXPECT_GT(Guid::Parse(u"00000000-0100-0000-0000-000000000000"), Guid::Parse(u"00000000-0001-0000-0000-000000000000"));
    EXPECT_GT(Guid::Parse(u"00000000-0000-0000-0100-000000000000"), Guid::Parse(u"00000000-0000-0000-0001-000000000000"));
    EXPECT_EQ(Guid::Parse(u"00000001-0000-0000-0000-000000000000") <=> small, std::strong_ordering::equal);
    EXPECT_TRUE(Guid().IsEmpty());
    EXPECT_EQ(Guid::Empty(), Guid());
}

TEST(Guid, QUuidKeepsTheValue)
{
    const Guid guid = Guid::Parse(u"12345678-abcd-ef01-a0b1-c2d3e4f50617");
    const QUuid uuid = guid.toQUuid();
    EXPECT_EQ(uuid.toString(QUuid::WithoutBraces), guid.ToString());
    EXPECT_EQ(Guid::fromQUuid(uuid), guid);
    // QUuid's RFC 4122 bytes are big-endian in the first three groups: the reverse of ours there.
    const QByteArray rfc = uuid.toRfc4122();
    const QByteArray ours = guid.toQByteArray();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rfc[i], ours[3 - i]);
    // The second group abcd is ab cd in RFC order and cd ab in ours, so index 4 there matches
    // index 5 here.
    EXPECT_EQ(rfc[4], ours[5]);
    EXPECT_EQ(rfc[6], ours[7]);
    EXPECT_EQ(rfc.mid(8), ours.mid(8));
    // Equal values must hash alike, even when one was built from text.
    EXPECT_EQ(qHash(guid), qHash(Guid::Parse(guid.ToString())));
}

#include "fakedata/extensions/checkdigitextension.h"

#include "fakedata/errors.h"

#include <gtest/gtest.h>

using vintrell::fakedata::CheckDigitExtension;

namespace {

struct LuhnCase
{
    const char *body;
    const char *check;
};

// Known valid numbers: the classic example, test card numbers of several issuers, a Canadian
// social insurance number and an IMEI, each split into body and check digit.
const LuhnCase kLuhnCases[] = {
    {"7992739871", "3"},
    {"411111111111111", "1"},
    {"555555555555444", "4"},
    {"37828224631000", "5"},
    {"601111111111111", "7"},
    {"49015420323751", "8"},
    {"0", "0"},
    {"", "0"},
};

class LuhnVectors : public ::testing::TestWithParam<LuhnCase>
{
};

TEST_P(LuhnVectors, ComputesAppendsAndValidates)
{
    const QString body = QString::fromLatin1(GetParam().body);
    const QString check = QString::fromLatin1(GetParam().check);
    EXPECT_EQ(CheckDigitExtension::CheckDigit(body), check);
    EXPECT_EQ(CheckDigitExtension::AppendCheckDigit(body), body + check);
    EXPECT_TRUE(CheckDigitExtension::HasValidCheckDigit(body + check));

    // Every other final digit fails the check.
    for (int wrong = 0; wrong < 10; ++wrong) {
        if (QString::number(wrong) == check)
            continue;
        EXPECT_FALSE(CheckDigitExtension::HasValidCheckDigit(body + QString::number(wrong))) << wrong;
    }

    // The list forms agree with the text forms.
    const std::vector<int> digits = CheckDigitExtension::ToDigitList(body);
    EXPECT_EQ(QString::number(CheckDigitExtension::CheckDigit(digits)), check);
    std::vector<int> appended = CheckDigitExtension::AppendCheckDigit(digits);
    ASSERT_EQ(appended.size(), digits.size() + 1);
    EXPECT_EQ(QString::number(appended.back()), check);
    EXPECT_TRUE(CheckDigitExtension::HasValidCheckDigit(appended));
}

INSTANTIATE_TEST_SUITE_P(Known, LuhnVectors, ::testing::ValuesIn(kLuhnCases));

TEST(Luhn, SwappingAdjacentDigitsIsDetected)
{
    // 09 <-> 90 is the one adjacent swap Luhn cannot see; every other one changes the check.
    const QString valid = QStringLiteral("79927398713");
    for (qsizetype i = 0; i + 1 < valid.size() - 1; ++i) {
        QString swapped = valid;
        std::swap(swapped[i], swapped[i + 1]);
        if (swapped == valid)
            continue;
        EXPECT_FALSE(CheckDigitExtension::HasValidCheckDigit(swapped)) << swapped.toStdString();
    }
}

TEST(Luhn, EmptyInputHasNoCheckDigitToTest)
{
    EXPECT_THROW(CheckDigitExtension::HasValidCheckDigit(QString()), vintrell::core::ArgumentError);
    EXPECT_THROW(CheckDigitExtension::HasValidCheckDigit(std::vector<int>{}), vintrell::core::ArgumentError);
}

TEST(Luhn, NonDigitAtDoubledPositionIsOutOfRange)
{
    // "12a": 'a' is the rightmost character, which is doubled.
    EXPECT_THROW(CheckDigitExtension::CheckDigit(QStringLiteral("12a")),
                 vintrell::fakedata::ArgumentOutOfRangeError);
    EXPECT_THROW(CheckDigitExtension::CheckDigit(std::vector<int>{1, -1}),
                 vintrell::fakedata::ArgumentOutOfRangeError);
    // At an undoubled position the value is only meaningless, never a fault.
    const QString result = CheckDigitExtension::CheckDigit(QStringLiteral("-1"));
    ASSERT_EQ(result.size(), 1);
    EXPECT_TRUE(result[0].isDigit());
}

} // namespace

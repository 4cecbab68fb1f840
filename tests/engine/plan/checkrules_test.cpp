/*
 * Hands check-constraint definitions to CheckRules::Read and compares the result, flattened to one
 * line of text, with the line expected. The flattened line holds bounds, value lists, column
 * orders and the readable flag, so one comparison shows both what was read and what was left out.
 * StripParentheses and ReadLiteral are then tested alone, and a last test puts very deep and very
 * long definitions under a time limit. The constraint name passed in is CK throughout, and it
 * shows in the text just for orders.
 */
#include "engine/plan/checkrules.h"

#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QStringList>

using namespace vintrell;
using engine::CheckRead;
using engine::CheckRules;

namespace {

// The read as one line: bounds "B col op literal", lists "L col v1|v2", orders "O lower < upper",
// then "readable" or "unreadable".
QString describe(const CheckRead &read)
{
    QStringList parts;
    for (const auto &b : read.Bounds())
        parts << QStringLiteral("B %1 %2 %3").arg(b.Column(), b.Op(), b.Literal());
    for (const auto &l : read.Lists())
        parts << QStringLiteral("L %1 %2").arg(l.Column(), QStringList(l.Values().begin(), l.Values().end()).join(u'|'));
    // An order is stored from lower to upper whichever way it was written: [EndDate]>=[StartDate]
    // has StartDate as Lower and is not strict, so it prints as "StartDate <= EndDate (CK)".
    for (const auto &o : read.Orders())
        parts << QStringLiteral("O %1 %2 %3 (%4)").arg(o.Lower(), o.Strict() ? QStringLiteral("<") : QStringLiteral("<="), o.Upper(), o.Name());
    // The flag is added even when nothing else was, so a harmless check such as [Name]<>'' gives
    // "readable" alone. It also tells a full read from a partial one, where some bounds are kept
    // beside a part that could not be read.
    parts << (read.Readable() ? QStringLiteral("readable") : QStringLiteral("unreadable"));
    return parts.join(QStringLiteral("; "));
}

struct ReadCase
{
    const char *definition;
    const char *read;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. A failing case then shows its definition, not the bytes of two pointers.
void PrintTo(const ReadCase &c, std::ostream *out)
{
    *out << c.definition;
}

class CheckRulesRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(CheckRulesRead, GivesBoundsListsOrders)
{
    EXPECT_EQ(describe(CheckRules::Read(QStringLiteral("CK"), QString::fromUtf8(GetParam().definition))),
              QString::fromUtf8(GetParam().read));
}

// A literal on the left turns the operator round, so (0)<[Price] reads as Price > 0. Equalities
// joined by OR become a list when they name one column, ignoring case, under its first spelling; a
// second column or another operator makes the whole chain unreadable. Parts joined by AND are read
// one by one, so Qty > 0 survives beside an unreadable LIKE. The words AND and OR do not split
// inside quotes or square brackets.
INSTANTIATE_TEST_SUITE_P(
    Definitions, CheckRulesRead,
    testing::Values(
        ReadCase{"([Price]>(0))", "B Price > 0; readable"},
        ReadCase{"((0)<[Price])", "B Price > 0; readable"},
        ReadCase{"([Qty]>=(1) AND [Qty]<=(100))", "B Qty >= 1; B Qty <= 100; readable"},
        ReadCase{"([Qty]>=(1) and [Qty]<=(100))", "B Qty >= 1; B Qty <= 100; readable"},
        ReadCase{"([Temp]>=(-5.5) AND [Temp]<(1e2))", "B Temp >= -5.5; B Temp < 1e2; readable"},
        ReadCase{"([Status]='A' OR [Status]='B' OR [Status]='C')", "L Status A|B|C; readable"},
        ReadCase{"([Status]='A' or [status]=N'B')", "L Status A|B; readable"},
        ReadCase{"([Status]='A' OR [Kind]='B')", "unreadable"},
        ReadCase{"([Status]='A' OR [Status]>'B')", "unreadable"},
        ReadCase{"([Name]<>'')", "readable"},
        ReadCase{"([Name]<>'x')", "unreadable"},
        ReadCase{"([Name]!='')", "readable"},
        ReadCase{"([StartDate]<[EndDate])", "O StartDate < EndDate (CK); readable"},
        ReadCase{"([EndDate]>=[StartDate])", "O StartDate <= EndDate (CK); readable"},
        ReadCase{"([A]=[B])", "unreadable"},
        ReadCase{"(len([Code])>(0))", "readable"},
        ReadCase{"(datalength([Code])>=(1))", "readable"},
        ReadCase{"(LEN([Code])>=(0))", "readable"},
        ReadCase{"(len([Code])>(3))", "unreadable"},
        ReadCase{"(lenx([Code])>(0))", "unreadable"},
        ReadCase{"([Code] like 'A%')", "unreadable"},
        ReadCase{"([Note]=N'it''s')", "B Note = it's; readable"},
        ReadCase{"([Qty]>(0) AND [Code] like 'A%')", "B Qty > 0; unreadable"},
        ReadCase{"([Text]<>'x AND y')", "unreadable"},
        ReadCase{"([Text]='x OR y')", "B Text = x OR y; readable"},
        ReadCase{"([a AND b]>(1))", "B a AND b > 1; readable"},
        ReadCase{"([Email] IS NOT NULL)", "readable"},
        ReadCase{"([Email] is not null AND [Qty]>(0))", "B Qty > 0; readable"},
        ReadCase{"([x] is not null)", "readable"},
        ReadCase{"(foo is not null)", "unreadable"},
        ReadCase{"([Made]>='2020-01-01')", "B Made >= 2020-01-01; readable"},
        ReadCase{"([Qty]>(0)", "unreadable"},
        ReadCase{"[Qty]>(0))", "unreadable"},
        ReadCase{"(([Qty])>((0)))", "B Qty > 0; readable"},
        ReadCase{"([Qty]>[Max]+(1))", "unreadable"},
        ReadCase{"", "unreadable"},
        ReadCase{"()", "unreadable"},
        ReadCase{"('(')", "unreadable"}));

TEST(CheckRulesTest, StripParenthesesAndLiterals)
{
    EXPECT_EQ(CheckRules::StripParentheses(u"  ((a)) "), QStringLiteral("a"));
    // The outer pair goes only if the first bracket closes at the very end. Here it closes after
    // a, and removing both ends would leave "a)+(b".
    EXPECT_EQ(CheckRules::StripParentheses(u"(a)+(b)"), QStringLiteral("(a)+(b)"));
    EXPECT_EQ(CheckRules::StripParentheses(u"(')')"), QStringLiteral("')'"));
    EXPECT_EQ(CheckRules::StripParentheses(u"("), QStringLiteral("("));
    EXPECT_EQ(CheckRules::StripParentheses(u"( ( x ) )"), QStringLiteral("x"));
    EXPECT_EQ(CheckRules::ReadLiteral(u"N'it''s'"), QStringLiteral("it's"));
    // Two quotes are a literal with no characters, which differs from a failed read: an optional
    // without a value would not equal QString().
    EXPECT_EQ(CheckRules::ReadLiteral(u"''"), QString());
    EXPECT_EQ(CheckRules::ReadLiteral(u" -0.10 "), QStringLiteral("-0.10"));
    EXPECT_FALSE(CheckRules::ReadLiteral(u"'"));
    EXPECT_FALSE(CheckRules::ReadLiteral(u"abc"));
    EXPECT_FALSE(CheckRules::ReadLiteral(u"getdate()"));
}

// Definitions come from the catalog: deep nesting and long OR chains read in linear time.
TEST(CheckRulesTest, LargeDefinitionsReadQuickly)
{
    QElapsedTimer timer;
    timer.start();
    // Half a million brackets on each side: a reader that called itself once per bracket could run
    // out of stack here, and one that rescanned the text for each pair would take quadratic time.
    const QString nested = QString(500000, u'(') + QStringLiteral("[A]>(1)") + QString(500000, u')');
    EXPECT_EQ(describe(CheckRules::Read(QStringLiteral("CK"), nested)), QStringLiteral("B A > 1; readable"));
    const QString open = QString(1000000, u'(');
    EXPECT_FALSE(CheckRules::Read(QStringLiteral("CK"), open).Readable());
    QStringList pieces;
    for (int i = 0; i < 10000; ++i)
        pieces << QStringLiteral("[Code]='V%1'").arg(i);
    const CheckRead list = CheckRules::Read(QStringLiteral("CK"), u'(' + pieces.join(QStringLiteral(" OR ")) + u')');
    // An assertion, as the next line indexes the first list and must not run without one.
    ASSERT_EQ(list.Lists().size(), 1u);
    EXPECT_EQ(list.Lists()[0].Values().size(), 10000u);
    // The timer started before the nested text was built, so the five seconds cover all three
    // reads together.
    EXPECT_LT(timer.elapsed(), 5000) << "well within a second without sanitizers";
}

} // namespace

/*
 * Checks how catalog metadata becomes T-SQL text: a type name with its arguments, and identifiers
 * in square brackets. The type cases are rows of a table that one parameterized test feeds to
 * SqlTypeNames::Format, so another case needs only another row. The null name has a test of its
 * own, because each row expects a text back. The quoting tests call TableScript directly and share
 * no state with the type tests.
 */
#include "sql/sqltypenames.h"
#include "sql/tablescript.h"

#include <gtest/gtest.h>

using vintrell::sql::SqlTypeNames;
using vintrell::sql::TableScript;

namespace {

// The arguments of Format in the order it takes them, then the text it must return. The length is
// in bytes, and -1 means max for the types that take a length.
struct FormatCase
{
    const char *name;
    const char *schema;
    bool userDefined;
    qint16 length;
    quint8 precision;
    quint8 scale;
    const char *expected;
};

class FormatTest : public testing::TestWithParam<FormatCase> { };

TEST_P(FormatTest, FormatsTheCatalogType)
{
    const FormatCase &c = GetParam();
    const auto text = SqlTypeNames::Format(QString::fromUtf8(c.name), QString::fromUtf8(c.schema),
                                           c.userDefined, c.length, c.precision, c.scale);
    // Stops here on an empty optional, because the next line dereferences it.
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->toStdString(), c.expected);
}

// nvarchar and nchar halve the length, so 100 gives 50 and 3 gives 1, while char, varchar and
// binary use it as it stands. decimal and numeric take precision and scale; datetime2, time and
// datetimeoffset take the scale alone, so precision 27 with scale 7 gives datetime2(7).
INSTANTIATE_TEST_SUITE_P(
    Types, FormatTest,
    testing::Values(
        // Unicode lengths are bytes, two a character, halves truncated.
        FormatCase{"nvarchar", "sys", false, 100, 0, 0, "nvarchar(50)"},
        FormatCase{"nvarchar", "sys", false, -1, 0, 0, "nvarchar(max)"},
        FormatCase{"nchar", "sys", false, 2, 0, 0, "nchar(1)"},
        FormatCase{"nchar", "sys", false, 3, 0, 0, "nchar(1)"},
        FormatCase{"varbinary", "sys", false, -1, 0, 0, "varbinary(max)"},
        FormatCase{"char", "sys", false, 10, 0, 0, "char(10)"},
        FormatCase{"varchar", "sys", false, 8000, 0, 0, "varchar(8000)"},
        FormatCase{"binary", "sys", false, 16, 0, 0, "binary(16)"},
        FormatCase{"decimal", "sys", false, 9, 18, 2, "decimal(18,2)"},
        FormatCase{"numeric", "sys", false, 17, 38, 0, "numeric(38,0)"},
        FormatCase{"datetime2", "sys", false, 8, 27, 7, "datetime2(7)"},
        FormatCase{"time", "sys", false, 5, 16, 3, "time(3)"},
        FormatCase{"datetimeoffset", "sys", false, 10, 34, 0, "datetimeoffset(0)"},
        // Anything else is unchanged, whatever its length, precision and scale.
        FormatCase{"datetime", "sys", false, 8, 23, 3, "datetime"},
        FormatCase{"int", "sys", false, 4, 10, 0, "int"},
        FormatCase{"float", "sys", false, 8, 53, 0, "float"},
        FormatCase{"sysname", "sys", false, 256, 0, 0, "sysname"},
        FormatCase{"geography", "sys", false, -1, 0, 0, "geography"},
        // Matching is case-sensitive: only the catalog's lower-case names take arguments.
        FormatCase{"NVARCHAR", "sys", false, 100, 0, 0, "NVARCHAR"},
        FormatCase{"Decimal", "sys", false, 9, 18, 2, "Decimal"},
        // A user-defined type is schema.name, whatever its length.
        FormatCase{"Phone", "dbo", true, 40, 0, 0, "dbo.Phone"},
        FormatCase{"nvarchar", "dbo", true, 40, 0, 0, "dbo.nvarchar"},
        FormatCase{"Point", "geo.x", true, -1, 0, 0, "geo.x.Point"}));

// A null name must come back as an empty optional, not as an empty text, so the result keeps a
// missing name apart from an empty one.
TEST(FormatTest, NullNameOfASystemTypeGivesNothing)
{
    EXPECT_FALSE(SqlTypeNames::Format(QString(), QStringLiteral("sys"), false, 4, 10, 0).has_value());
    // An empty name is a name: it is returned unchanged.
    const auto empty = SqlTypeNames::Format(QStringLiteral(""), QStringLiteral("sys"), false, 4, 10, 0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

// Only a closing bracket can end a quoted identifier, so an opening one stays single. The input ]]
// becomes four brackets, and the delimiter makes it five after the opening one.
TEST(QuoteTest, DoublesClosingBracketsOnly)
{
    const struct
    {
        QString identifier;
        QString expected;
    } cases[] = {
        {QStringLiteral("Orders"), QStringLiteral("[Orders]")},
        {QStringLiteral("a]b"), QStringLiteral("[a]]b]")},
        {QStringLiteral(""), QStringLiteral("[]")},
        {QStringLiteral("]]"), QStringLiteral("[]]]]]")},
        {QStringLiteral("[x"), QStringLiteral("[[x]")},
        {QStringLiteral("Order Lines; DROP TABLE x--"), QStringLiteral("[Order Lines; DROP TABLE x--]")},
        {QStringLiteral("Ärger.ü"), QStringLiteral("[Ärger.ü]")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TableScript::Quote(c.identifier), c.expected) << c.identifier.toStdString();
}

// Quoting the joined text would give [dbo.Order Lines], a single identifier, instead of a schema
// and a name.
TEST(QuoteTest, QuotesSchemaAndNameSeparately)
{
    EXPECT_EQ(TableScript::QuoteName(QStringLiteral("dbo"), QStringLiteral("Order Lines")),
              QStringLiteral("[dbo].[Order Lines]"));
    // A dot inside a part stays inside its brackets.
    EXPECT_EQ(TableScript::QuoteName(QStringLiteral("a.b"), QStringLiteral("c]d")),
              QStringLiteral("[a.b].[c]]d]"));
}

} // namespace

/*
 * Pins down the SQL text that fill values turn into. A table of cases sends a value and a column
 * type through FillScript::Literal and compares the whole text, while smaller tests call DataTypes
 * and SqlLiterals directly for type names, refusals and the ASCII border. The last test works the
 * other way round: it makes random texts, writes each as a literal, parses that literal with a
 * small reader and expects the same text back. Anything the writer starts to emit in a new form
 * must therefore be taught to the reader too.
 */
#include "engine/script/datatypes.h"
#include "engine/script/fillscript.h"
#include "engine/script/sqlliterals.h"

#include "core/error.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>

namespace vintrell::engine {
namespace {

// The fill type is parsed from the base type when one is given, so a column of type dbo.Stamp over
// datetime gets its literals as a datetime.
ColumnFill column(const QString &type, std::optional<QString> baseType = {})
{
    const QString read = baseType ? *baseType : type;
    return ColumnFill({.Column = sql::ColumnInfo({.Name = QStringLiteral("Col"), .Type = type, .BaseType = baseType}),
                       .Type = FillType::Parse(read)});
}

// The leading 0 of the time span is its days, so the result stays on the fixed day 2024-05-01 for
// hours below 24.
core::DateTime at(int hour, int minute, int second, int millisecond)
{
    return core::DateTime(2024, 5, 1).Add(core::TimeSpan(0, hour, minute, second, millisecond));
}

struct LiteralCase
{
    // Becomes the last part of the test's name, so it has to be unique in the table and hold just
    // letters, digits and underscores.
    const char *name;
    FillValue value;
    QString type;
    QString expected;
    // Defaults to none so that cases of built-in types can leave it out; an alias type gives the
    // type it stands on.
    std::optional<QString> baseType = {};
};

// GoogleTest finds this by argument lookup and prints the name on a failure in place of the raw
// bytes of the struct.
void PrintTo(const LiteralCase &c, std::ostream *out) { *out << c.name; }

class LiteralTest : public ::testing::TestWithParam<LiteralCase> { };

TEST_P(LiteralTest, WritesTheExpectedText)
{
    const LiteralCase &c = GetParam();
    EXPECT_EQ(FillScript::Literal(c.value, column(c.type, c.baseType)), c.expected);
}

const QString nvarchar = QStringLiteral("nvarchar(50)");
const QString varchar = QStringLiteral("varchar(50)");

// Control characters can not stand inside a quoted run, so a text with one is joined from parts,
// and the first part is cast to max so that the whole sum has that type: "a", line feed, "b" gives
// CAST(N'a' AS nvarchar(max)) + NCHAR(10) + N'b'. "$(" is cut between its two characters, because
// sqlcmd would read it as the start of a variable; "$ (" stays whole. A plain text gets the cast
// from 4001 characters on, and a varchar text that is not ASCII takes the N prefix.
INSTANTIATE_TEST_SUITE_P(
    Literals, LiteralTest,
    ::testing::Values(
        LiteralCase{"null_int", FillValue{}, "int", "NULL"},
        LiteralCase{"null_text", FillValue{}, nvarchar, "NULL"},
        LiteralCase{"null_date", FillValue{}, "datetime", "NULL"},
        LiteralCase{"null_xml", FillValue{}, "xml", "NULL"},
        LiteralCase{"null_binary", FillValue{}, "varbinary(10)", "NULL"},
        LiteralCase{"nvarchar_plain", QString("abc"), nvarchar, "N'abc'"},
        LiteralCase{"nvarchar_apostrophe", QString("O'Brien"), nvarchar, "N'O''Brien'"},
        LiteralCase{"nvarchar_empty", QString(), nvarchar, "N''"},
        LiteralCase{"nchar_upper", QString("abc"), "NCHAR(5)", "N'abc'"},
        LiteralCase{"ntext", QString("abc"), "ntext", "N'abc'"},
        LiteralCase{"varchar_ascii", QString("abc"), varchar, "'abc'"},
        LiteralCase{"varchar_accented", QString::fromUtf8("café"), varchar, QString::fromUtf8("N'café'")},
        LiteralCase{"nvarchar_line_feed", QString("a\nb"), nvarchar, "CAST(N'a' AS nvarchar(max)) + NCHAR(10) + N'b'"},
        LiteralCase{"varchar_line_feed", QString("a\nb"), varchar, "CAST('a' AS varchar(max)) + CHAR(10) + 'b'"},
        LiteralCase{"leading_tab", QString("\tx"), nvarchar, "CAST(NCHAR(9) AS nvarchar(max)) + N'x'"},
        LiteralCase{"c1_control", QString(QChar(0x85)), nvarchar, "CAST(NCHAR(133) AS nvarchar(max))"},
        LiteralCase{"nul_and_delete", QString(QChar(0)) + QChar(0x7F), varchar, "CAST(CHAR(0) AS varchar(max)) + CHAR(127)"},
        LiteralCase{"script_variable", QString("$(x)"), nvarchar, "CAST(N'$' AS nvarchar(max)) + N'(x)'"},
        LiteralCase{"dollar_space_paren", QString("$ ("), nvarchar, "N'$ ('"},
        LiteralCase{"dollar_after_control", QString("\n$(a"), varchar, "CAST(CHAR(10) AS varchar(max)) + '$' + '(a'"},
        LiteralCase{"varchar_4000", QString(4000, u'a'), varchar, "'" + QString(4000, u'a') + "'"},
        LiteralCase{"varchar_4001", QString(4001, u'a'), varchar, "CAST('" + QString(4001, u'a') + "' AS varchar(max))"},
        LiteralCase{"xml_ascii", QString("<a/>"), "xml", "N'<a/>'"},
        LiteralCase{"bit_true", true, "bit", "1"},
        LiteralCase{"bit_false", false, "bit", "0"},
        LiteralCase{"tinyint", quint8(255), "tinyint", "255"},
        LiteralCase{"smallint", qint16(-32768), "smallint", "-32768"},
        LiteralCase{"int", qint32(42), "int", "42"},
        LiteralCase{"bigint_min", std::numeric_limits<qint64>::min(), "bigint", "-9223372036854775808"},
        LiteralCase{"decimal_scale", core::Decimal::Parse(u"1.50"), "decimal(5,2)", "1.50"},
        LiteralCase{"decimal_negative", core::Decimal::Parse(u"-0.125"), "decimal(5,3)", "-0.125"},
        LiteralCase{"decimal_whole", core::Decimal::Parse(u"3"), "decimal(5,0)", "3"},
        LiteralCase{"float_tenth", 0.1, "float", "0.1E0"},
        LiteralCase{"float_half", 1.5, "float", "1.5E0"},
        LiteralCase{"float_hundred", 100.0, "float", "100E0"},
        LiteralCase{"float_large", 1e20, "float", "1E+20"},
        LiteralCase{"float_small", 1e-5, "float", "1E-05"},
        LiteralCase{"real_tenth", 0.1f, "real", "0.10000000149011612E0"},
        LiteralCase{"date", core::DateTime(2024, 5, 1), "date", "CAST('2024-05-01' AS date)"},
        LiteralCase{"datetime", at(13, 45, 12, 345), "datetime", "CAST('2024-05-01T13:45:12.345' AS datetime)"},
        LiteralCase{"datetime_truncates", at(13, 45, 12, 345).AddTicks(9999), "datetime",
                    "CAST('2024-05-01T13:45:12.345' AS datetime)"},
        LiteralCase{"smalldatetime", at(13, 45, 0, 0), "smalldatetime", "CAST('2024-05-01T13:45:00' AS smalldatetime)"},
        LiteralCase{"datetime2_3", at(13, 45, 12, 345), "datetime2(3)", "CAST('2024-05-01T13:45:12.3450000' AS datetime2(7))"},
        LiteralCase{"alias_of_datetime", at(13, 45, 12, 345), "dbo.Stamp", "CAST('2024-05-01T13:45:12.345' AS datetime)",
                    QStringLiteral("datetime")},
        LiteralCase{"datetimeoffset", core::DateTimeOffset(at(15, 45, 0, 0), 120), "datetimeoffset(7)",
                    "CAST('2024-05-01T15:45:00.0000000+02:00' AS datetimeoffset(7))"},
        LiteralCase{"datetimeoffset_negative", core::DateTimeOffset(at(8, 0, 0, 0), -330), "datetimeoffset(3)",
                    "CAST('2024-05-01T08:00:00.0000000-05:30' AS datetimeoffset(7))"},
        LiteralCase{"time", core::TimeSpan(1, 5, 0), "time(7)", "CAST('01:05:00.0000000' AS time(7))"},
        LiteralCase{"time_fraction", core::TimeSpan(core::TimeSpan(23, 59, 59).Ticks() + 1234567), "time(3)",
                    "CAST('23:59:59.1234567' AS time(7))"},
        LiteralCase{"guid", core::Guid::Parse(u"0F8FAD5B-D9CB-469F-A165-70867728950E"), "uniqueidentifier",
                    "'0f8fad5b-d9cb-469f-a165-70867728950e'"},
        LiteralCase{"bytes", QByteArray::fromHex("DEAD"), "varbinary(10)", "0xDEAD"},
        LiteralCase{"bytes_lower_input", QByteArray::fromHex("0a0b"), "binary(2)", "0x0A0B"},
        LiteralCase{"bytes_empty", QByteArray(), "varbinary(10)", "0x"}),
    [](const ::testing::TestParamInfo<LiteralCase> &info) { return std::string(info.param.name); });

TEST(DataTypesTest, NameIsTheTrimmedLowerCasePartBeforeTheParenthesis)
{
    EXPECT_EQ(DataTypes::Name(u"NVarChar(50)"), u"nvarchar");
    // Blanks go on both sides of the name, including the one between it and the parenthesis.
    EXPECT_EQ(DataTypes::Name(u" decimal (18, 2)"), u"decimal");
    EXPECT_EQ(DataTypes::Name(u"DATETIME"), u"datetime");
    EXPECT_EQ(DataTypes::Name(u"   "), u"");
    // Invariant lower case: a Turkish default locale must not turn I into a dotless i.
    EXPECT_EQ(DataTypes::Name(u"INT"), u"int");
}

TEST(SqlLiteralsTest, FamilyDecidesAgainstTheColumnOnlyForXmlAndDate)
{
    // Text into an xml column keeps the N prefix even when all ASCII; a date-time into a date
    // column drops the time.
    EXPECT_EQ(FillScript::Literal(QString("x"), column("xml")), u"N'x'");
    EXPECT_EQ(FillScript::Literal(at(13, 0, 0, 0), column("date")), u"CAST('2024-05-01' AS date)");
    // Seven fraction digits are written whatever precision the column has, as in the datetime2(3)
    // case of the table.
    EXPECT_EQ(FillScript::Literal(at(13, 0, 0, 0), column("datetime2")), u"CAST('2024-05-01T13:00:00.0000000' AS datetime2(7))");
}

TEST(SqlLiteralsTest, FormatRefusesAValueOfAnotherFamily)
{
    // The family must fit the kind of value held; a mismatch throws instead of writing text the
    // column would have to convert.
    EXPECT_THROW(SqlLiterals::Format(QString("x"), FillFamily::Integer, u"int"), core::ArgumentError);
    EXPECT_THROW(SqlLiterals::Format(qint32(1), FillFamily::Unsupported, u"int"), core::ArgumentError);
    // A null needs no family, so it is written even where a value would be refused.
    EXPECT_EQ(SqlLiterals::Format(FillValue{}, FillFamily::Unsupported, u"sql_variant"), u"NULL");
}

TEST(SqlLiteralsTest, AsciiIsTrueUpToU007F)
{
    EXPECT_TRUE(SqlLiterals::Ascii(u""));
    EXPECT_TRUE(SqlLiterals::Ascii(QString(QChar(0x7F))));
    EXPECT_FALSE(SqlLiterals::Ascii(QString(QChar(0x80))));
}

// Reads a text literal back as SQL Server would: an optional CAST(first AS type(max)) followed
// by " + " parts, each a quoted run or a CHAR/NCHAR code. Fails the test on anything else.
struct ReadBack
{
    QString text;
    // Starts false, so each early return of the reader reports a failure without setting anything.
    bool ok = false;
    bool cleanRuns = true; // no quoted run holds a control character or "$("
};

// With unicode set, just the N'...' and NCHAR forms are accepted; without it, just '...' and CHAR.
// A literal that mixes the two is not read.
ReadBack readBack(const QString &literal, bool unicode)
{
    ReadBack out;
    // The reading position, shared and moved by both lambdas below.
    qsizetype i = 0;
    // Moves on when the piece stands at the position and leaves the position alone otherwise, so a
    // caller can try another form next.
    const auto take = [&](QStringView piece) {
        if (!QStringView(literal).mid(i).startsWith(piece))
            return false;
        i += piece.size();
        return true;
    };
    const auto part = [&]() {
        // The code form is tried before the quoted one, since the N of "NCHAR(" would otherwise be
        // taken as the prefix of a quoted run.
        if (take(unicode ? u"NCHAR(" : u"CHAR(")) {
            const qsizetype close = literal.indexOf(u')', i);
            if (close < 0)
                return false;
            out.text += QChar(char16_t(literal.mid(i, close - i).toInt()));
            i = close + 1;
            return true;
        }
        if (unicode && !take(u"N"))
            return false;
        if (!take(u"'"))
            return false;
        QString run;
        for (;;) {
            if (i >= literal.size())
                return false;
            // A doubled quote is one apostrophe of the text, so 'a''b' reads as a'b; a single one
            // ends the run.
            if (literal[i] == u'\'') {
                if (i + 1 < literal.size() && literal[i + 1] == u'\'') {
                    run += u'\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            run += literal[i++];
        }
        // Looks at quoted runs alone: characters that came from CHAR or NCHAR codes are expected
        // to be controls.
        for (const QChar unit : run)
            out.cleanRuns = out.cleanRuns && !SqlLiterals::IsControl(unit.unicode());
        out.cleanRuns = out.cleanRuns && !run.contains(u"$(");
        out.text += run;
        return true;
    };
    // The cast closes right after the first part; the rest has to be " + " and a part, repeated up
    // to the literal's end.
    if (take(u"CAST(")) {
        if (!part() || !take(unicode ? u" AS nvarchar(max))" : u" AS varchar(max))"))
            return out;
        while (i < literal.size())
            if (!take(u" + ") || !part())
                return out;
    } else if (!part() || i != literal.size()) {
        // Without a cast the literal must be one part with nothing behind it.
        return out;
    }
    out.ok = true;
    return out;
}

TEST(SqlLiteralsTest, EveryGeneratedTextReadsBackWithCleanQuotedRuns)
{
    // The seed is fixed and the engine's sequence is set by the C++ standard, so a failing round
    // comes back on the next run.
    std::mt19937 random(20240501);
    // Quotes, "$" and "(" are frequent enough to meet each other, and 0x7F, 0x9F and 0xA0 lie at
    // the borders of the control ranges.
    const char16_t alphabet[] = {u'a', u'Z', u' ', u'\'', u'$', u'(', u')', u'\n', u'\r', u'\t', u'\0',
                                 0x7F, 0x85, 0x9F, 0xA0, 0xE9, 0xD83D, 0xDE00};
    for (int round = 0; round < 400; ++round) {
        // Rounds 0, 40, 80 and so on draw 4000 to 4029 units, around the length where the cast
        // begins; the others draw 0 to 59.
        const int length = round % 40 == 0 ? 4000 + int(random() % 30) : int(random() % 60);
        QString text;
        for (int k = 0; k < length; ++k) {
            const char16_t unit = alphabet[random() % std::size(alphabet)];
            if (unit == 0xD83D) // keep surrogates paired
                text += QString::fromUtf16(u"\U0001F600");
            else if (unit != 0xDE00)
                text += QChar(unit);
        }
        // Both spellings get the same text, so accented letters also pass through the form without
        // N, which Literal does not choose for them.
        for (const bool unicode : {false, true}) {
            const QString literal = SqlLiterals::Text(text, unicode);
            const ReadBack back = readBack(literal, unicode);
            ASSERT_TRUE(back.ok) << literal.left(200).toStdString();
            EXPECT_EQ(back.text, text);
            EXPECT_TRUE(back.cleanRuns) << literal.left(200).toStdString();
            // A plain literal never reaches the server's 4000-unit cut.
            if (!literal.startsWith(u"CAST(")) {
                // Measures the text and not the literal, which is longer by its quotes and doubled
                // apostrophes.
                EXPECT_LE(text.size(), 4000);
            }
        }
    }
}

} // namespace
} // namespace vintrell::engine

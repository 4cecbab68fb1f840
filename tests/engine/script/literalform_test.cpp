/*
 * Checks that two ways of spelling a fill value as an SQL literal give the same UTF-8 bytes:
 * LiteralForm, which appends bytes to a string, and the text road of FillScript and SqlLiterals,
 * which builds a QString. Fixed edge values and seeded random ones go through both and are
 * compared, and a few literals are spelled out by hand. The last two tests run FillScript::Write
 * into a buffer and hold its row lines against rows drawn directly from a RowMaker. That
 * comparison needs the same table, options and reference date on both sides, and a fresh FillState
 * for each run.
 */
#include "engine/script/literalform.h"

#include "engine/plentorexception.h"
#include "engine/script/fillscript.h"
#include "engine/script/scriptwriter.h"
#include "engine/script/sqlliterals.h"
#include "engine/values/fillstate.h"
#include "engine/values/rowmaker.h"
#include "tests/engine/qstringprint.h"

#include <QCoro/QCoroTask>
#include <QtCore/QBuffer>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

namespace vintrell::engine {
namespace {

using namespace Qt::StringLiterals;

// A fixed date handed to both the script writer and the row maker, so that date generators cannot
// make the two sides differ by reading the clock.
const core::DateTime Reference(2024, 5, 1);

// Builds a nullable column for the tests. With a base type given, as in dbo.Alias over datetime,
// the column keeps the alias as its type name, but its fill type is parsed from the base type. An
// empty generator name gives the Default role, which is enough where a test supplies the values
// itself.
ColumnFill column(const QString &type, std::optional<QString> baseType = {}, const char *name = "Col",
                  const char *generator = "", ValueRule rule = {})
{
    const QString read = baseType ? *baseType : type;
    return ColumnFill({.Column = sql::ColumnInfo({.Name = QString::fromUtf8(name), .Type = type, .Nullable = true,
                                                  .BaseType = baseType}),
                       .Type = FillType::Parse(read),
                       .Role = generator[0] ? ColumnRole::Value : ColumnRole::Default,
                       .Generator = QString::fromLatin1(generator),
                       .Rule = std::move(rule)});
}

// Spells the value by the byte road. The string already holds the 7 characters of "prefix:", so
// the result is right only if Append adds at the end; an Append that cleared or overwrote the
// string would lose characters in substr(7) or make it throw.
std::string fast(const FillValue &value, const ColumnFill &column)
{
    std::string out = "prefix:";
    LiteralForm(column).Append(out, value);
    return out.substr(7);
}

// Spells the value by the text road and converts the result to UTF-8. For unpaired surrogates,
// whatever toUtf8 puts in their place is therefore what the byte road has to give as well.
std::string slow(const FillValue &value, const ColumnFill &column)
{
    return FillScript::Literal(value, column).toUtf8().toStdString();
}

// Every value of the table is written under every column type of its list, both roads compared.
struct EdgeCase
{
    const char *name;
    FillValue value;
    // Must hold at least one type, because the alias check reads front(). The pointers are to
    // string literals, so they stay valid when cases are copied.
    std::vector<const char *> types;
};

// Lists values at the limits of each type, where two separate spellings are most likely to part.
// The name of a case appears in the failure message, so it should be unique enough to find the row
// again.
std::vector<EdgeCase> edgeCases()
{
    const double denormal = std::numeric_limits<double>::denorm_min();
    // Without a size the text is read up to its terminating zero. The broken surrogate cases pass
    // their size in UTF-16 units: 3 for an "a", a lone high surrogate and a "b". That literal is
    // split before the "b" because a hex escape would otherwise take the letter as one more digit.
    const auto text = [](const char16_t *units, qsizetype size = -1) {
        return FillValue(size < 0 ? QString::fromUtf16(units) : QString::fromUtf16(units, size));
    };
    // Both N-types and plain types are listed because the N prefix depends on the type and on the
    // text: "O'Brien" has none as varchar but gets one as nvarchar, and "café" gets one even as
    // varchar.
    const std::vector<const char *> texts = {"varchar(50)", "nvarchar(50)", "char(10)", "nchar(10)", "text",
                                             "ntext",       "xml",          "sql_variant"};
    const std::vector<const char *> floats = {"float", "real"};
    // The upper-case spelling with a space before the bracket checks that the type name is parsed,
    // not compared letter by letter.
    const std::vector<const char *> moments = {"datetime",       "smalldatetime", "datetime2(3)", "datetime2",
                                               "DATETIME2 (7)", "date",          "datetimeoffset(7)"};
    // The two lengths stand on either side of 4000, the largest n that nvarchar(n) takes. U+00E9
    // is one UTF-16 unit but two UTF-8 bytes, so 4000 characters become 8000 bytes, and a length
    // counted in bytes would show up against the ASCII cases of equal length.
    QString nonAscii4000(4000, QChar(0xE9));
    QString nonAscii4001(4001, QChar(0xE9));
    // The decimals made from parts cross the 64-bit limit of the mantissa. Parts 7, 0 and 1 are
    // 2^64 + 7 = 18446744073709551623, and scale 19 places the point after the first digit:
    // 1.8446744073709551623. The time cases include a negative span and one of more than three
    // days, which a time column has no direct form for; what is checked there is that both roads
    // agree.
    return {
        {"null", FillValue{}, {"int", "nvarchar(10)", "datetime", "xml", "float", "bit", "uniqueidentifier"}},
        {"empty_text", QString(), texts},
        {"apostrophes", u"''O'Brien'"_s, texts},
        {"only_apostrophe", u"'"_s, texts},
        {"accented", u"café crème"_s, texts},
        {"cyrillic", u"Привет, 'мир'"_s, texts},
        {"cjk", u"東京都 渋谷区"_s, texts},
        {"emoji_pair", text(u"a\U0001F600b"), texts},
        {"lone_high_surrogate", text(u"a\xD83D" u"b", 3), texts},
        {"lone_low_surrogate", text(u"a\xDE00" u"'", 3), texts},
        {"high_surrogate_at_end", text(u"ab\xD83D", 3), texts},
        {"control_and_quote", u"a\n'b\tc"_s, texts},
        {"c1_control", text(u"x\x0085y", 3), texts},
        {"delete", text(u"x\x007Fy", 3), texts},
        {"script_variable", u"cost $(x) and $ ("_s, texts},
        {"dollar_paren_non_ascii", u"é$(x)"_s, texts},
        {"long_ascii_4000", QString(4000, u'a'), texts},
        {"long_ascii_4001", QString(4001, u'a'), texts},
        {"long_non_ascii_4000", nonAscii4000, texts},
        {"long_non_ascii_4001", nonAscii4001, texts},
        {"bit_true", true, {"bit"}},
        {"bit_false", false, {"bit"}},
        {"tinyint_max", quint8(255), {"tinyint"}},
        {"tinyint_zero", quint8(0), {"tinyint"}},
        {"smallint_min", qint16(-32768), {"smallint"}},
        {"int_min", std::numeric_limits<qint32>::min(), {"int"}},
        {"bigint_max", std::numeric_limits<qint64>::max(), {"bigint"}},
        {"bigint_min", std::numeric_limits<qint64>::min(), {"bigint"}},
        {"decimal_scale", core::Decimal::Parse(u"1.50"), {"decimal(5,2)", "money"}},
        {"decimal_small", core::Decimal::Parse(u"-0.0000000000000000000000000001"), {"decimal(38,28)"}},
        {"decimal_zero_scaled", core::Decimal::Parse(u"0.000"), {"decimal(9,3)"}},
        {"decimal_negative_zero", core::Decimal::FromParts(0, 0, 0, true, 2), {"decimal(9,2)"}},
        {"decimal_max", core::Decimal::MaxValue(), {"decimal(38,0)"}},
        {"decimal_min_scaled", core::Decimal::FromParts(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 28),
         {"decimal(38,28)"}},
        {"decimal_above_64_bits", core::Decimal::FromParts(0, 0, 1, false, 10), {"numeric(38,10)"}},
        {"decimal_19_digits_below", core::Decimal::FromParts(7, 0, 1, false, 19), {"numeric(38,19)"}},
        {"double_negative_zero", -0.0, floats},
        {"double_zero", 0.0, floats},
        {"double_denormal", denormal, floats},
        {"double_negative_denormal", -denormal, floats},
        {"double_smallest_normal", std::numeric_limits<double>::min(), floats},
        {"double_1e308", 1e308, floats},
        {"double_max", std::numeric_limits<double>::max(), floats},
        {"double_lowest", std::numeric_limits<double>::lowest(), floats},
        {"double_nan", std::numeric_limits<double>::quiet_NaN(), floats},
        {"double_infinity", std::numeric_limits<double>::infinity(), floats},
        {"double_negative_infinity", -std::numeric_limits<double>::infinity(), floats},
        {"double_1e15", 1e15, floats},
        {"double_1e16", 1e16, floats},
        {"double_15_digits", 123456789012345.0, floats},
        {"double_17_digits", 12345678901234567.0, floats},
        {"double_0_001", 0.001, floats},
        {"double_0_0001", 0.0001, floats},
        {"double_1e_minus_5", 1e-5, floats},
        {"double_third", 1.0 / 3.0, floats},
        {"double_negative", -2.5e-7, floats},
        {"double_exponent_100", 1.5e100, floats},
        {"float_tenth", 0.1f, floats},
        {"float_negative_zero", -0.0f, floats},
        {"float_denormal", std::numeric_limits<float>::denorm_min(), floats},
        {"float_max", std::numeric_limits<float>::max(), floats},
        {"float_nan", std::numeric_limits<float>::quiet_NaN(), floats},
        {"date_first", core::DateTime(1, 1, 1), moments},
        {"date_last", core::DateTime(core::DateTime::MaxTicks), moments},
        {"leap_day", core::DateTime(2024, 2, 29, 23, 59, 59).AddTicks(1234567), moments},
        {"century_not_leap", core::DateTime(1900, 3, 1, 0, 0, 1), moments},
        {"four_centuries_leap", core::DateTime(2000, 2, 29, 12, 0, 0), moments},
        {"new_year_eve", core::DateTime(1999, 12, 31, 23, 59, 59).AddTicks(9999999), moments},
        {"utc_kind", core::DateTime(core::DateTime(2024, 5, 1, 13, 45, 12).Ticks(), core::DateTimeKind::Utc), moments},
        {"local_kind", core::DateTime(core::DateTime(2024, 5, 1, 13, 45, 12).Ticks(), core::DateTimeKind::Local), moments},
        {"offset_plus_14", core::DateTimeOffset(core::DateTime(2024, 5, 1, 1, 2, 3), 14 * 60), {"datetimeoffset(7)"}},
        {"offset_minus_14", core::DateTimeOffset(core::DateTime(2024, 5, 1, 1, 2, 3), -14 * 60), {"datetimeoffset(3)"}},
        {"offset_minus_half_hour", core::DateTimeOffset(core::DateTime(1, 1, 1, 0, 30, 0), -30), {"datetimeoffset"}},
        {"offset_zero_last", core::DateTimeOffset(core::DateTime(core::DateTime::MaxTicks), 0), {"datetimeoffset"}},
        {"time_zero", core::TimeSpan(0), {"time(7)", "time(0)"}},
        {"time_last", core::TimeSpan(core::TimeSpan::TicksPerDay - 1), {"time(7)"}},
        {"time_negative", core::TimeSpan(-core::TimeSpan(1, 2, 3).Ticks() - 5), {"time(7)"}},
        {"time_over_a_day", core::TimeSpan(core::TimeSpan::TicksPerDay * 3 + core::TimeSpan(4, 5, 6).Ticks()), {"time"}},
        {"guid", core::Guid::Parse(u"0F8FAD5B-D9CB-469F-A165-70867728950E"), {"uniqueidentifier", "sql_variant"}},
        {"guid_empty", core::Guid(), {"uniqueidentifier"}},
        {"guid_all_ones", core::Guid::Parse(u"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), {"uniqueidentifier"}},
        {"bytes", QByteArray::fromHex("00FF7f80DEAD"), {"varbinary(10)", "binary(6)", "image"}},
        {"bytes_empty", QByteArray(), {"varbinary(max)"}},
        {"bytes_long", QByteArray(9000, '\xA5'), {"varbinary(max)"}},
    };
}

TEST(LiteralFormTest, EdgeValuesGiveTheBytesOfTheTextRoad)
{
    // EXPECT rather than ASSERT lets the loops run on after a mismatch, so one run reports each
    // failing pair of value and type.
    for (const EdgeCase &c : edgeCases()) {
        for (const char *type : c.types) {
            const ColumnFill col = column(QString::fromLatin1(type));
            EXPECT_EQ(fast(c.value, col), slow(c.value, col)) << c.name << " as " << type;
        }
        // An alias type is written by its base type.
        const ColumnFill alias = column(u"dbo.Alias"_s, QString::fromLatin1(c.types.front()));
        // The alias is tried with the first type of the list alone, which is enough to show that
        // the base type decides the form.
        EXPECT_EQ(fast(c.value, alias), slow(c.value, alias)) << c.name << " as an alias of " << c.types.front();
    }
}

TEST(LiteralFormTest, KnownLiteralsAreSpelledInUtf8)
{
    // The text road's own cases, for a fault that both roads might share.
    EXPECT_EQ(fast(u"café"_s, column(u"varchar(10)"_s)), "N'caf\xC3\xA9'");
    // An apostrophe inside the literal is doubled, as SQL asks; a single one would end the string
    // early.
    EXPECT_EQ(fast(u"O'Brien"_s, column(u"nvarchar(10)"_s)), "N'O''Brien'");
    EXPECT_EQ(fast(u"O'Brien"_s, column(u"varchar(10)"_s)), "'O''Brien'");
    // The emoji is two UTF-16 units but one code point, so it must come out as a single four-byte
    // sequence. Encoding each surrogate separately would give six bytes and invalid UTF-8.
    EXPECT_EQ(fast(QString::fromUtf16(u"\U0001F600"), column(u"varchar(10)"_s)), "N'\xF0\x9F\x98\x80'");
    // The sign must survive. Since -0.0 == 0.0 is true, a shortcut for zero that merely compares
    // the value would lose it.
    EXPECT_EQ(fast(-0.0, column(u"float"_s)), "-0E0");
    EXPECT_EQ(fast(1e308, column(u"float"_s)), "1E+308");
    // These are the shortest digits that read back as the same double, not the longer 4.94E-324 of
    // the exact value.
    EXPECT_EQ(fast(std::numeric_limits<double>::denorm_min(), column(u"float"_s)), "5E-324");
    EXPECT_EQ(fast(core::Decimal::Parse(u"-0.125"), column(u"decimal(5,3)"_s)), "-0.125");
    // The offset is in minutes: -330 is 5 hours and 30 minutes behind, written -05:30. The clock
    // time stays 08:00 as given and is not moved to UTC.
    EXPECT_EQ(fast(core::DateTimeOffset(core::DateTime(2024, 5, 1, 8, 0, 0), -330), column(u"datetimeoffset"_s)),
              "CAST('2024-05-01T08:00:00.0000000-05:30' AS datetimeoffset(7))");
    // The 3459999 ticks are 0.3459999 seconds. The datetime form keeps three decimals and cuts the
    // rest, so the result is .345, where rounding would give .346.
    EXPECT_EQ(fast(core::DateTime(2024, 5, 1, 13, 45, 12).AddTicks(3459999), column(u"datetime"_s)),
              "CAST('2024-05-01T13:45:12.345' AS datetime)");
    // A date column drops the clock part altogether.
    EXPECT_EQ(fast(core::DateTime(2024, 5, 1), column(u"date"_s)), "CAST('2024-05-01' AS date)");
    EXPECT_EQ(fast(QByteArray::fromHex("0a0b"), column(u"binary(2)"_s)), "0x0A0B");
}

// Random bit patterns reach every corner of the float layout (exponent forms, long fractions,
// subnormals) far more often than generated data does.
TEST(LiteralFormTest, RandomNumbersGiveTheBytesOfTheTextRoad)
{
    // The fixed seed lets a failing run be repeated with the same draws.
    std::mt19937_64 random(20261217);
    const ColumnFill decimalColumn = column(u"decimal(38,10)"_s);
    for (int i = 0; i < 100000; ++i) {
        // Any 64 bits form some double, so infinities and NaNs come up too: one exponent pattern
        // in 2048 is reserved for them, about 49 of the 100000 draws.
        const double d = std::bit_cast<double>(random());
        std::string out;
        LiteralForm::AppendFloat(out, d);
        // ASSERT stops at the first mismatch instead of flooding the log, and hexfloat prints the
        // value exactly, so it can be copied into a case of its own.
        ASSERT_EQ(out, SqlLiterals::Float(d).toStdString()) << std::hexfloat << d;
        // Widening a float to double is exact but leaves digits that are short as a float and long
        // as a double: 0.1f becomes 0.10000000149011612. Both roads are given the widened value.
        const float f = std::bit_cast<float>(std::uint32_t(random()));
        // AppendFloat adds to the string, so it has to be emptied before each value.
        out.clear();
        LiteralForm::AppendFloat(out, double(f));
        ASSERT_EQ(out, SqlLiterals::Float(double(f)).toStdString()) << std::hexfloat << f;
        // Doubles of a few significant digits, as amounts and measures are.
        const double rounded = double(qint64(random() % 2000001) - 1000000) / std::pow(10.0, double(random() % 12));
        // The value is a whole number from -1000000 to 1000000 divided by a power of ten from 10^0
        // to 10^11; 234567 over 10^3, for example, gives 234.567.
        out.clear();
        LiteralForm::AppendFloat(out, rounded);
        ASSERT_EQ(out, SqlLiterals::Float(rounded).toStdString()) << rounded;

        const std::uint64_t bits = random();
        // In every third round the high part is zero, which keeps the mantissa below 2^64; the
        // other rounds can fill all 96 bits. Both sizes matter because 64-bit arithmetic is enough
        // for the first and not for the second.
        const std::uint32_t hi = (i % 3 == 0) ? 0 : std::uint32_t(random() >> (random() % 33));
        // Shifting the middle part by up to 31 bits varies the number of digits, even rounds are
        // negative, and the scale runs from 0 to 28.
        const core::Decimal dec = core::Decimal::FromParts(std::uint32_t(bits), std::uint32_t(bits >> 32) >> (i % 32), hi,
                                                           i % 2 == 0, int(random() % 29));
        ASSERT_EQ(fast(dec, decimalColumn), slow(dec, decimalColumn)) << dec.ToString().toStdString();
    }
}

TEST(LiteralFormTest, RandomMomentsGiveTheBytesOfTheTextRoad)
{
    std::mt19937_64 random(20240229);
    // The order matters: the loop below takes datetimeoffset(7) as columns[4] and time(7) as
    // columns[5]. New columns belong at the end.
    const std::vector<ColumnFill> columns = {column(u"datetime"_s), column(u"smalldatetime"_s),
                                             column(u"datetime2(7)"_s), column(u"date"_s),
                                             column(u"datetimeoffset(7)"_s), column(u"time(7)"_s)};
    for (int i = 0; i < 20000; ++i) {
        // The modulus is MaxTicks + 1, so both the first and the last representable tick can be
        // drawn.
        const std::int64_t ticks = std::int64_t(random() % std::uint64_t(core::DateTime::MaxTicks + 1));
        const core::DateTime moment(ticks);
        // Gives -840 to 840 minutes, that is 14 hours either way, the same limits as the offset
        // cases in the edge table.
        const int offset = int(random() % 1681) - 840;
        const std::int64_t clock = std::clamp<std::int64_t>(ticks, 0, core::DateTime::MaxTicks);
        const core::DateTimeOffset withOffset(core::DateTime(clock), offset);
        // The signed shift keeps the sign and varies the size: shifted by 0 the span may last
        // thousands of years, shifted by 63 it is 0 or -1 tick.
        const core::TimeSpan span(std::int64_t(random()) >> (random() % 64));
        // A plain moment is also written under the offset and time columns, so the agreement
        // covers values whose kind differs from the column's type.
        for (const ColumnFill &col : columns) {
            ASSERT_EQ(fast(moment, col), slow(moment, col)) << ticks;
        }
        ASSERT_EQ(fast(withOffset, columns[4]), slow(withOffset, columns[4])) << ticks << " " << offset;
        ASSERT_EQ(fast(span, columns[5]), slow(span, columns[5])) << span.Ticks();
        core::Guid::Bytes bytes;
        for (std::uint8_t &byte : bytes)
            byte = std::uint8_t(random());
        const core::Guid guid(bytes);
        ASSERT_EQ(fast(guid, column(u"uniqueidentifier"_s)), slow(guid, column(u"uniqueidentifier"_s)));
    }
}

// A table of every column type the script writes, filled by the generators a plan gives them,
// with texts that need every kind of escape.
TableFill everyType(qint32 rows)
{
    // Shared by several columns so that NULL turns up between other literals in a row, not just
    // alone.
    ValueRule nulls({.NullPercent = 20});
    // Holds quotes, a line break, a tab, the $(x) of a script variable, non-ASCII text, a
    // surrogate pair and an empty string. It feeds both a varchar and an nvarchar column, since
    // the two differ in when they take the N prefix.
    ValueRule tricky({.Values = TextList({u"O'Brien"_s, u"a\nb"_s, u"cost $(x)"_s, u"café"_s, u"''"_s, u"東京"_s,
                                          QString::fromUtf16(u"\U0001F600 smile"), u"tab\there"_s, u""_s,
                                          u"plain"_s})});
    ValueRule floats({.Min = core::Decimal::Parse(u"-1000000"), .Max = core::Decimal::Parse(u"1000000")});
    // The last entry is an alias type over datetime, so the whole road is also tested with a
    // column whose type name differs from its base type.
    std::vector<ColumnFill> columns = {
        column(u"tinyint"_s, {}, "Tiny", "integer"),
        column(u"smallint"_s, {}, "Small", "integer", nulls),
        column(u"int"_s, {}, "Whole", "integer"),
        column(u"bigint"_s, {}, "Big", "integer"),
        column(u"decimal(18,4)"_s, {}, "Dec", "decimal", nulls),
        column(u"numeric(38,10)"_s, {}, "Num", "decimal"),
        column(u"money"_s, {}, "Money", "amount"),
        column(u"float"_s, {}, "Flt", "decimal", floats),
        column(u"real"_s, {}, "Rl", "decimal", floats),
        column(u"bit"_s, {}, "Flag", "boolean"),
        column(u"char(2)"_s, {}, "Code", "country-code"),
        column(u"nvarchar(100)"_s, {}, "Name", "full-name"),
        column(u"varchar(200)"_s, {}, "Note", "sentence", nulls),
        column(u"nvarchar(max)"_s, {}, "Body", "paragraph"),
        column(u"ntext"_s, {}, "OldN", "sentence"),
        column(u"nchar(20)"_s, {}, "Fixed", "word"),
        column(u"varchar(50)"_s, {}, "PickedA", "list", tricky),
        column(u"nvarchar(50)"_s, {}, "PickedN", "list", tricky),
        column(u"varbinary(8)"_s, {}, "Blob", "bytes", nulls),
        column(u"date"_s, {}, "Day", "date"),
        column(u"datetime"_s, {}, "At", "date-time"),
        column(u"smalldatetime"_s, {}, "SmallAt", "date-time"),
        column(u"datetime2(3)"_s, {}, "At2", "date-time"),
        column(u"datetimeoffset(7)"_s, {}, "AtOffset", "date-time"),
        column(u"time(7)"_s, {}, "Clock", "time"),
        column(u"uniqueidentifier"_s, {}, "Key", "guid"),
        column(u"dbo.Stamp"_s, u"datetime"_s, "Aliased", "date-time"),
    };
    return TableFill({.Table = sql::TableInfo({.Schema = u"dbo"_s, .Name = u"Every"_s}),
                      .Rows = rows,
                      .Columns = core::RecordList<ColumnFill>(std::move(columns))});
}

// Picks the value rows out of a script by their opening bracket. This needs each row on one line:
// a raw line break inside a literal would cut the row here, and it would no longer equal the
// expected text.
QList<QByteArray> rowLines(const QByteArray &script)
{
    QList<QByteArray> out;
    for (const QByteArray &line : script.split('\n'))
        if (line.startsWith('('))
            out << line;
    return out;
}

// The whole road (rows made on the relay's thread, spelled into bytes) against the rows made
// here one by one and spelled by the text road, for several languages and seeds.
TEST(LiteralFormTest, ScriptRowsOfEveryTypeMatchTheTextRoad)
{
    for (const char *language : {"en", "de", "ru", "ja"}) {
        for (const qint32 seed : {7, 1234}) {
            const FillOptions options({.Seed = seed, .Locale = QString::fromLatin1(language)});
            const TableFill table = everyType(2500);
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            ScriptWriter writer(&buffer);
            // Kept apart from the state of the second run below. Sharing one would let what the
            // first run recorded affect the rows of the second.
            FillState written;
            const std::vector<TableResult> results =
                FillScript::Write(writer, FillHeader(), {}, FillPlan({.Tables = core::RecordList<TableFill>({table})}),
                                  options, written, Reference, {});
            // The writer may still hold bytes, so the buffer is read after the flush.
            writer.Flush();
            const QList<QByteArray> lines = rowLines(buffer.data());

            FillState state;
            RowMaker maker(table, options, state, Reference);
            QList<QByteArray> expected;
            auto rows = maker.Rows();
            qsizetype made = 0;
            // Next returns null once the rows are used up. Each row is spelled before the next
            // call, so the pointer is not used after the generator moves on.
            while (const FillRow *row = rows.Next()) {
                QString text = u"("_s;
                for (std::size_t i = 0; i < row->size(); ++i)
                    text += (i > 0 ? u", "_s : QString()) + FillScript::Literal((*row)[i], maker.Columns()[i]);
                ++made;
                // The count is raised first, so it is the row's number starting from 1. A row ends
                // with ");" when it fills a batch or is the last of the table, as row 2500 is
                // here, and otherwise with "),".
                text += made % FillScript::RowsPerInsert == 0 || made == table.Rows() ? u");"_s : u"),"_s;
                expected << text.toUtf8();
            }
            // ASSERT, because results[0] is read next. The size check below guards the indexing of
            // both lists in the same way.
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].Rows(), made);
            ASSERT_EQ(lines.size(), expected.size()) << language << " " << seed;
            for (qsizetype i = 0; i < lines.size(); ++i)
                ASSERT_EQ(lines[i], expected[i]) << language << " seed " << seed << " row " << i;
        }
    }
}

// A value the column cannot take ends the table where a fill would end it: the script holds the
// whole INSERT batches made before the failing row and nothing after, and the failure is the
// row maker's own.
TEST(LiteralFormTest, AFailingRowEndsTheScriptAfterTheBatchesBeforeIt)
{
    // The list has 1500 texts that read as an int and a single one that does not, so a run makes
    // good rows until that one is drawn.
    std::vector<QString> values;
    for (int i = 0; i < 1500; ++i)
        values.push_back(QString::number(i));
    values.push_back(u"not a number"_s);
    // The row count is far above the 1501 list values, so that a run meets the bad one before the
    // table is full.
    const TableFill table({.Table = sql::TableInfo({.Schema = u"dbo"_s, .Name = u"Bad"_s}),
                           .Rows = 200000,
                           .Columns = core::RecordList<ColumnFill>(
                               {column(u"int"_s, {}, "N", "list", ValueRule({.Values = TextList(values)}))})});
    // Where the rows alone fail, and with what: the first seed whose failure follows two whole
    // batches and falls inside the third.
    FillOptions options;
    qsizetype madeBefore = 0;
    QString reason;
    // The loop ends at the first seed with at least two whole batches before the failure, and
    // options then still holds that seed for the script run. Each try starts from a fresh state,
    // as the script does.
    for (qint32 seed = 1; seed < 200 && madeBefore < 2 * FillScript::RowsPerInsert; ++seed) {
        options = FillOptions({.Seed = seed, .Locale = u"en"_s});
        madeBefore = 0;
        reason.clear();
        FillState state;
        RowMaker maker(table, options, state, Reference);
        auto rows = maker.Rows();
        try {
            // The call that throws is not counted, so madeBefore is the number of good rows.
            while (rows.Next())
                ++madeBefore;
        } catch (const PlentorException &e) {
            reason = e.message();
        }
        // An empty reason means that the table was filled without a failure, which would leave
        // nothing to compare.
        ASSERT_FALSE(reason.isEmpty()) << "the bad value was never drawn";
    }
    // Catches the case where all the seeds were tried and none failed late enough.
    ASSERT_GE(madeBefore, 2 * FillScript::RowsPerInsert);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ScriptWriter writer(&buffer);
    FillState state;
    try {
        FillScript::Write(writer, FillHeader(), {}, FillPlan({.Tables = core::RecordList<TableFill>({table})}), options,
                          state, Reference, {});
        // Reached if Write returns normally. FAIL records the failure and returns from the test,
        // so the checks below are skipped.
        FAIL() << "the script did not fail";
    } catch (const PlentorException &e) {
        EXPECT_EQ(e.message(), reason);
    }
    writer.Flush();
    const QByteArray bytes = buffer.data();
    // The integer division drops the unfinished batch: with batches of 1000, 2345 good rows would
    // leave 2000 in the script and the other 345 out.
    EXPECT_EQ(rowLines(bytes).size(), madeBefore / FillScript::RowsPerInsert * FillScript::RowsPerInsert);
    // A script cut short must not carry the commit, or running it would keep a half-filled table.
    EXPECT_FALSE(bytes.contains("COMMIT TRANSACTION;"));
}

} // namespace
} // namespace vintrell::engine

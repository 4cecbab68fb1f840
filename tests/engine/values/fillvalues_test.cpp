/*
 * Checks how a value is converted to a column's type, how two values are judged equal as keys, and
 * how values become text or pass to and from the server's types. Most checks are tables of cases:
 * a case names a type and perhaps a collation, form() turns them into a ColumnForm, and the result
 * is compared as text or by kind. The conversion and key tables come from functions, because
 * several tests run through the same rows: once plainly, once with the value moved in, and again
 * under other locales and time zones. That last test changes the locale and time zone of the whole
 * process and has to put both back.
 */
#include "engine/values/fillvalues.h"

#include "engine/plentorexception.h"
#include "sql/collations.h"
#include "tests/engine/qstringprint.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <ctime>

using namespace vintrell;
using engine::ColumnForm;
using engine::FillType;
using engine::FillValue;
using engine::FillValues;
using engine::ValueKind;

namespace {

// Parsing from text keeps the scale as written, so 1.50 stays apart from 1.5 where a test looks at
// the digits.
core::Decimal dec(const char *text)
{
    return core::Decimal::Parse(QString::fromLatin1(text));
}

// A null collation becomes an absent one, not an empty name, so a case can try a column that
// states no collation.
ColumnForm form(const char *type, const char *collation = nullptr)
{
    return ColumnForm(FillType::Parse(QString::fromUtf8(type)),
                      collation ? std::optional<QString>(QString::fromLatin1(collation)) : std::nullopt);
}

// The literals hold accents, kana and Cyrillic, so they are read as UTF-8; Latin-1 would turn each
// byte into a letter of its own and spoil the counts.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// What a converted value is: its kind and its preview text (which shows a decimal's scale, a
// float's shortest form, fractions of seconds and offsets).
QString shown(const FillValue &value)
{
    // Display gives nothing for a null, so NULL is written for it; the kind's number in front
    // keeps a null apart from a text that reads NULL.
    return QStringLiteral("%1:%2").arg(int(engine::kindOf(value))).arg(FillValues::Display(value).value_or(u"NULL"_qs));
}

// Must build the same layout as shown(), since the two strings are compared whole.
QString expectShown(ValueKind kind, const char *display)
{
    return QStringLiteral("%1:%2").arg(int(kind)).arg(QString::fromUtf8(display));
}

// One conversion and its outcome. A row with a failure expects an exception, and its kind and
// display are then not looked at.
struct ConvertCase
{
    const char *what;
    FillValue value;
    const char *type;
    // Null for a column without a collation.
    const char *collation;
    ValueKind kind;        // expected kind, when `failure` is null
    // Null skips the comparison of the text; used for the very long texts, whose sizes a test
    // below checks instead.
    const char *display;   // expected preview text
    const char *failure;   // expected message, or null
};

const core::DateTime Day(2024, 5, 1);

// The rows pin rules that are easy to break. Rounding comes before clamping, with halves going
// away from zero: 123.455 becomes 123.46 and -2.5 becomes -3. A number outside the column's range
// is clamped, but one too large for the decimal in between, such as 1e30, fails even for a float
// column. Text with a grouping comma is refused.
std::vector<ConvertCase> convertCases()
{
    // One character in two UTF-16 units and four UTF-8 bytes. After "abcd" it would need units 5
    // and 6 of an nvarchar(5), so it is dropped whole instead of leaving half a pair.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // Byte limits depend on the collation's page. In varchar(10) a Japanese character takes three
    // bytes in UTF-8, so three fit, and two bytes in page 932, so five fit. An unknown collation
    // counts as UTF-8 does: three two-byte letters in varchar(6). Blanks left at the end of a cut
    // are dropped. Times are cut, not rounded: 10:20:59.9 as smalldatetime is 10:20:00. Text with
    // an offset keeps its clock time and loses the offset. A guid as binary has its first three
    // groups in reversed byte order, so 00112233 starts as 33221100.
    return {
        {"null stays null", std::monostate(), "int", nullptr, ValueKind::Null, "NULL", nullptr},
        // Decimal: halves away from zero, then clamped to the type.
        {"decimal rounds half away", dec("123.455"), "decimal(5,2)", nullptr, ValueKind::Decimal, "123.46", nullptr},
        {"decimal negative half", dec("-0.125"), "decimal(5,2)", nullptr, ValueKind::Decimal, "-0.13", nullptr},
        {"decimal clamps", qint32(1000000), "decimal(5,2)", nullptr, ValueKind::Decimal, "999.99", nullptr},
        {"decimal from text", str(" -1.5e1 "), "decimal(10,2)", nullptr, ValueKind::Decimal, "-15", nullptr},
        {"decimal from double", 0.1, "decimal(10,4)", nullptr, ValueKind::Decimal, "0.1", nullptr},
        {"decimal beyond range", str("1e30"), "decimal(5,2)", nullptr, ValueKind::Null, "", "A value for column C is not a decimal."},
        {"decimal grouping refused", str("1,000"), "decimal(10,2)", nullptr, ValueKind::Null, "", "A value for column C is not a decimal."},
        {"money", str("12.34567"), "money", nullptr, ValueKind::Decimal, "12.3457", nullptr},
        // Integers.
        {"tinyint clamps up", qint32(300), "tinyint", nullptr, ValueKind::Byte, "255", nullptr},
        {"tinyint clamps down", dec("-4.5"), "tinyint", nullptr, ValueKind::Byte, "0", nullptr},
        {"tinyint from true", true, "tinyint", nullptr, ValueKind::Byte, "1", nullptr},
        {"smallint", 2.5, "smallint", nullptr, ValueKind::Int16, "3", nullptr},
        {"int half away", dec("-2.5"), "int", nullptr, ValueKind::Int32, "-3", nullptr},
        {"int from text", str("  42 "), "int", nullptr, ValueKind::Int32, "42", nullptr},
        {"bigint keeps 64 bits", qint64(9007199254740993LL), "bigint", nullptr, ValueKind::Int64, "9007199254740993", nullptr},
        {"bigint beyond decimal", 1e30, "bigint", nullptr, ValueKind::Null, "", "A value for column C is not a bigint."},
        {"int from words", str("abc"), "int", nullptr, ValueKind::Null, "", "A value for column C is not a int."},
        {"int from a date", Day, "int", nullptr, ValueKind::Null, "", "A value for column C is not a int."},
        // Floats.
        {"real narrows", dec("0.1"), "real", nullptr, ValueKind::Single, "0.1", nullptr},
        {"float", qint32(3), "float", nullptr, ValueKind::Double, "3", nullptr},
        {"float beyond decimal", str("1e30"), "float", nullptr, ValueKind::Null, "", "A value for column C is not a float."},
        // Bit.
        {"bit yes", str("  Yes "), "bit", nullptr, ValueKind::Boolean, "1", nullptr},
        {"bit N", str("N"), "bit", nullptr, ValueKind::Boolean, "0", nullptr},
        {"bit number", dec("0.5"), "bit", nullptr, ValueKind::Boolean, "1", nullptr},
        {"bit zero", 0.0, "bit", nullptr, ValueKind::Boolean, "0", nullptr},
        {"bit maybe", str("maybe"), "bit", nullptr, ValueKind::Null, "", "A value for column C is not a bit."},
        // Text: units for n-types and single-byte pages, bytes for UTF-8 and double-byte pages.
        {"nvarchar cut and trimmed", str("abc   defg"), "nvarchar(5)", nullptr, ValueKind::Text, "abc", nullptr},
        {"nvarchar fits", str("abcde"), "nvarchar(5)", nullptr, ValueKind::Text, "abcde", nullptr},
        {"nvarchar keeps pairs", str("abcd") + emoji, "nvarchar(5)", nullptr, ValueKind::Text, "abcd", nullptr},
        {"nvarchar max", QString(9000, u'x'), "nvarchar(max)", nullptr, ValueKind::Text, nullptr, nullptr},
        {"char latin", str("abcdefgh"), "char(5)", "Latin1_General_CI_AS", ValueKind::Text, "abcde", nullptr},
        {"varchar utf8 cjk", str("日本語テキスト"), "varchar(10)", "Latin1_General_100_CI_AS_SC_UTF8", ValueKind::Text, "日本語", nullptr},
        {"varchar utf8 accents", str("ééééééé"), "varchar(10)", "Latin1_General_100_CI_AS_SC_UTF8", ValueKind::Text, "ééééé", nullptr},
        {"varchar utf8 emoji", str("ab") + emoji + emoji, "varchar(5)", "Latin1_General_100_CI_AS_SC_UTF8", ValueKind::Text, "ab", nullptr},
        {"varchar 932", str("日本語テキスト"), "varchar(10)", "Japanese_CI_AS", ValueKind::Text, "日本語テキ", nullptr},
        {"varchar 932 mixed", str("ab日本語"), "varchar(5)", "Japanese_CI_AS", ValueKind::Text, "ab日", nullptr},
        {"varchar unknown collation", str("ééééé"), "varchar(6)", "Klingon_CI_AS", ValueKind::Text, "ééé", nullptr},
        {"text from a number", dec("1.50"), "varchar(10)", "Latin1_General_CI_AS", ValueKind::Text, "1.50", nullptr},
        {"text from a float", 1e20, "nvarchar(20)", nullptr, ValueKind::Text, "1E+20", nullptr},
        {"variant", QString(5000, u'v'), "sql_variant", nullptr, ValueKind::Text, nullptr, nullptr},
        // Binary.
        {"varbinary hex", str("0xDEADBEEF01"), "varbinary(4)", nullptr, ValueKind::Bytes, "0xDEADBEEF", nullptr},
        {"varbinary text", str("abc"), "varbinary(4)", nullptr, ValueKind::Bytes, "0x616263", nullptr},
        {"varbinary prefix only", str("0x"), "varbinary(4)", nullptr, ValueKind::Bytes, "0x", nullptr},
        {"varbinary odd hex", str("0xABC"), "varbinary(4)", nullptr, ValueKind::Null, "", "A value for column C is not a varbinary."},
        {"varbinary bad hex", str("0xZZ"), "varbinary(4)", nullptr, ValueKind::Null, "", "A value for column C is not a varbinary."},
        {"binary from guid", core::Guid::Parse(u"00112233-4455-6677-8899-aabbccddeeff"), "binary(16)", nullptr, ValueKind::Bytes,
         "0x33221100554477668899AABBCCDDEEFF", nullptr},
        // Dates and times.
        {"smalldatetime truncates", core::DateTime(2024, 5, 1, 10, 20, 59, 900), "smalldatetime", nullptr, ValueKind::DateTime,
         "2024-05-01 10:20:00", nullptr},
        {"datetime keeps ms", core::DateTime(Day.Ticks() + 12345678), "datetime", nullptr, ValueKind::DateTime, "2024-05-01 00:00:01.234", nullptr},
        {"datetime2(3) keeps ms", core::DateTime(Day.Ticks() + 12345678), "datetime2(3)", nullptr, ValueKind::DateTime, "2024-05-01 00:00:01.234", nullptr},
        {"datetime2(7) keeps ticks", core::DateTime(Day.Ticks() + 12345678), "datetime2(7)", nullptr, ValueKind::DateTime, "2024-05-01 00:00:01.2345678", nullptr},
        {"date drops time", core::DateTime(2024, 5, 1, 13, 45, 12), "date", nullptr, ValueKind::DateTime, "2024-05-01", nullptr},
        {"datetime clamps early", core::DateTime(1700, 1, 1), "datetime", nullptr, ValueKind::DateTime, "1753-01-01", nullptr},
        {"smalldatetime clamps late", core::DateTime(2100, 1, 1), "smalldatetime", nullptr, ValueKind::DateTime, "2079-06-06", nullptr},
        {"date from text", str("2024-05-01"), "date", nullptr, ValueKind::DateTime, "2024-05-01", nullptr},
        {"time alone is day zero", str("10:30"), "datetime2", nullptr, ValueKind::DateTime, "1900-01-01 10:30:00", nullptr},
        {"offset text keeps its clock", str("2024-05-01T10:00:00+02:00"), "datetime2", nullptr, ValueKind::DateTime,
         "2024-05-01 10:00:00", nullptr},
        {"Z text keeps its clock", str("2024-05-01T10:00:00Z"), "datetime2", nullptr, ValueKind::DateTime, "2024-05-01 10:00:00", nullptr},
        {"date from words", str("soon"), "date", nullptr, ValueKind::Null, "", "A value for column C is not a date."},
        {"dto from date-time", core::DateTime(2024, 5, 1, 13, 45, 12), "datetimeoffset", nullptr, ValueKind::DateTimeOffset,
         "2024-05-01 13:45:12 +00:00", nullptr},
        {"dto from dto", core::DateTimeOffset(core::DateTime(2024, 5, 1, 12, 0, 0), 120), "datetimeoffset(0)", nullptr,
         ValueKind::DateTimeOffset, "2024-05-01 12:00:00 +00:00", nullptr},
        {"time from date-time", core::DateTime(Day.Ticks() + core::TimeSpan(10, 20, 30).Ticks() + 7000000), "time(0)", nullptr,
         ValueKind::TimeSpan, "10:20:30", nullptr},
        {"time from text", str("1:05"), "time", nullptr, ValueKind::TimeSpan, "01:05:00", nullptr},
        {"time negative", core::TimeSpan(-1, 0, 0), "time", nullptr, ValueKind::Null, "", "A value for column C is not a time."},
        {"time a day", core::TimeSpan(24, 0, 0), "time", nullptr, ValueKind::Null, "", "A value for column C is not a time."},
        {"time days text", str("1.02:00:00"), "time", nullptr, ValueKind::Null, "", "A value for column C is not a time."},
        // Guid, xml, and what is never made.
        {"guid from text", str("{00112233-4455-6677-8899-AABBCCDDEEFF}"), "uniqueidentifier", nullptr, ValueKind::Guid,
         "00112233-4455-6677-8899-aabbccddeeff", nullptr},
        {"guid from words", str("nope"), "uniqueidentifier", nullptr, ValueKind::Null, "", "A value for column C is not a uniqueidentifier."},
        {"xml escapes", str("a<b&'\">"), "xml", nullptr, ValueKind::Text, "<value>a&lt;b&amp;&apos;&quot;&gt;</value>", nullptr},
        {"rowversion", qint32(1), "rowversion", nullptr, ValueKind::Null, "", "Plentor can not make values for column C."},
        {"unsupported", qint32(1), "geography", nullptr, ValueKind::Null, "", "Plentor can not make values for column C."},
    };
}

// Runs each row by copy. The messages are compared in full, so a changed wording fails here too.
TEST(FillValues, ConvertTable)
{
    for (const ConvertCase &c : convertCases()) {
        SCOPED_TRACE(c.what);
        const ColumnForm f = form(c.type, c.collation);
        if (c.failure) {
            try {
                FillValues::Convert(c.value, f, u"C");
                // Reached only when Convert returns normally, which is wrong for a row that
                // expects a failure.
                ADD_FAILURE() << "no failure";
            } catch (const engine::PlentorException &e) {
                EXPECT_EQ(e.message(), QString::fromUtf8(c.failure));
            }
            // The checks below convert again outside the try block, where the expected exception
            // would end the whole test.
            continue;
        }
        const FillValue converted = FillValues::Convert(c.value, f, u"C");
        EXPECT_EQ(engine::kindOf(converted), c.kind);
        // The kind in the table must also be the one FieldKind states for the type, so that the
        // two can not drift apart. A null is the exception: it stays null whatever the type.
        EXPECT_EQ(engine::kindOf(converted), c.kind == ValueKind::Null ? ValueKind::Null : FillValues::FieldKind(f.Type()));
        // Without an expected text only the kind is compared.
        if (c.display) {
            EXPECT_EQ(shown(converted), expectShown(c.kind, c.display));
        }
    }
}

// Convert can be handed a value it may take apart. This guards against the two ways giving
// different results, for instance when a cut is made in place.
TEST(FillValues, AValueTakenOverConvertsAsACopyDoes)
{
    // The same table through the road that takes the value over: the same value, text or failure.
    for (const ConvertCase &c : convertCases()) {
        SCOPED_TRACE(c.what);
        const ColumnForm f = form(c.type, c.collation);
        // Each holds either the shown value or the failure's message; the "failure: " in front
        // keeps the two outcomes apart.
        QString copied, taken;
        try {
            copied = shown(FillValues::Convert(c.value, f, u"C"));
        } catch (const engine::PlentorException &e) {
            copied = u"failure: "_qs + e.message();
        }
        // The case is const, and moving from a const object only copies, so a value of its own is
        // needed to reach the overload that takes it over. It is not read again after the move.
        FillValue own = c.value;
        try {
            const FillValue converted = FillValues::Convert(std::move(own), f, u"C");
            taken = shown(converted);
            // Texts are also compared directly, because shown() goes through the preview and not
            // the stored text itself.
            if (const auto *text = std::get_if<QString>(&converted)) {
                EXPECT_EQ(*text, std::get<QString>(FillValues::Convert(c.value, f, u"C")));
            }
        } catch (const engine::PlentorException &e) {
            taken = u"failure: "_qs + e.message();
        }
        EXPECT_EQ(taken, copied);
    }
}

// Numbers are pushed past both ends of their range; dates are tried at both ends; then each type
// with a time is checked for the step it cuts to.
TEST(FillValues, EachTypeClampsAndCutsToItsOwnBoundsAndStep)
{
    // A column's form works its bounds out once; every type keeps its own: the ends of its range
    // (as the type gives them) and the step its times are cut to.
    struct Case
    {
        const char *type;
        // A second is 10000000 ticks, so a day is 864000000000, a minute 600000000 and a
        // millisecond 10000.
        qint64 step; // ticks, for the types with a time; 0 for numbers
    };
    // The step follows the number of digits: time(2) keeps hundredths, 100000 ticks, and
    // datetimeoffset(5) keeps 100 ticks. Without digits, datetime2 and time keep every tick, as
    // with seven digits.
    const Case cases[] = {{"tinyint", 0},        {"smallint", 0},         {"int", 0},
                          {"bigint", 0},         {"decimal(5,2)", 0},     {"decimal(18,4)", 0},
                          {"numeric(38,10)", 0}, {"money", 0},            {"smallmoney", 0},
                          {"date", 864000000000},{"smalldatetime", 600000000}, {"datetime", 10000},
                          {"datetime2", 1},      {"datetime2(0)", 10000000}, {"datetime2(3)", 10000},
                          {"datetimeoffset(5)", 100}, {"time(2)", 100000}, {"time", 1}};
    // All seven digits of the fraction are nonzero, so each coarser step visibly removes
    // something: datetimeoffset(5) keeps 45.67891 seconds and time(2) keeps 45.67.
    const qint64 ticks = core::DateTime(2024, 5, 1).Ticks() + 123456789123LL; // a time of 03:25:45.6789123
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const ColumnForm f = form(c.type);
        const FillType &type = f.Type();
        // Both signs are tried, since the lower end is not always the upper one negated: tinyint
        // starts at 0.
        if (type.IsNumber()) {
            for (int sign : {1, -1}) {
                const FillValue huge = core::Decimal::Parse(sign > 0 ? u"9000000000000000000000000000" : u"-9000000000000000000000000000");
                const core::Decimal end = sign > 0 ? type.MaxValue() : type.MinValue();
                EXPECT_EQ(FillValues::Decimal(FillValues::Convert(huge, f, u"C")), end);
                // The widest 64-bit values go in as integers and not as decimals, so the integer
                // input is clamped too.
                const FillValue whole = sign > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
                // An integer column must end at its own bound, and for bigint the input already is
                // that bound. A decimal column clamps only if its range is narrower than 64 bits;
                // a wider one must return the number unchanged, which is why the expectation is
                // itself a clamp.
                EXPECT_EQ(FillValues::Decimal(FillValues::Convert(whole, f, u"C")),
                          type.Family() == engine::FillFamily::Integer ? end : std::clamp(FillValues::Decimal(whole), type.MinValue(), type.MaxValue()));
            }
            // Numbers must stop here: their step is 0, and the remainder by c.step below would
            // divide by zero.
            continue;
        }
        if (type.IsDate()) {
            // The first and last moments a date-time can hold, so they lie at or beyond the ends
            // of each date type.
            const FillValue early = core::DateTime(1, 1, 1);
            const FillValue late = core::DateTime(core::DateTime::MaxTicks);
            EXPECT_EQ(FillValues::Date(FillValues::Convert(early, f, u"C")).Ticks(), type.MinDate().Ticks());
            // The upper end is checked as a span, not one value: the result may lie within the
            // last day, and it is cut to the type's step. It must not pass the last tick of that
            // day, nor fall a whole step or more below MaxDate. For smalldatetime, the table above
            // shows midnight of 2079-06-06.
            const qint64 last = FillValues::Date(FillValues::Convert(late, f, u"C")).Ticks();
            EXPECT_LE(last, type.MaxDate().Ticks() + 864000000000 - 1);
            EXPECT_GT(last, type.MaxDate().Ticks() - c.step);
        }
        const FillValue value = core::DateTime(ticks);
        const FillValue converted = FillValues::Convert(value, f, u"C");
        // A time column yields a span since midnight, while the others yield a date-time, so the
        // ticks are read in two ways.
        const qint64 kept = type.Family() == engine::FillFamily::Time ? std::get<core::TimeSpan>(converted).Ticks()
                                                                      : FillValues::Date(converted).Ticks();
        // Ticks are counted from a midnight, so taking off the remainder cuts at whole days,
        // minutes or fractions alike. A time column first loses its day: 123456789123 ticks are
        // left, and time(2) takes off 89123 to give 123456700000. Nothing is rounded up, so
        // datetime2(0) keeps second 45 although .67 follows.
        const qint64 expected = type.Family() == engine::FillFamily::Time ? (ticks % 864000000000) - (ticks % 864000000000) % c.step
                                                                          : ticks - ticks % c.step;
        EXPECT_EQ(kept, expected);
    }
}

// Covers the sizes that the conversion table leaves open: nvarchar(max) keeps all 9000 units,
// while a variant is cut to 4000.
TEST(FillValues, LongTextsAreCutToTheirLimits)
{
    const FillValue max = FillValues::Convert(QString(9000, u'x'), form("nvarchar(max)"), u"C");
    EXPECT_EQ(std::get<QString>(max).size(), 9000);
    const FillValue variant = FillValues::Convert(QString(5000, u'v'), form("sql_variant"), u"C");
    EXPECT_EQ(std::get<QString>(variant).size(), 4000);
    // The float must be exactly the one nearest to 0.1, since EXPECT_EQ allows no tolerance.
    const FillValue real = FillValues::Convert(core::Decimal::Parse(u"0.1"), form("real"), u"C");
    EXPECT_EQ(std::get<float>(real), 0.1f);
}

// The text has no blanks, so the trimming of trailing blanks can not shorten a result and upset
// the check for the longest prefix.
TEST(FillValues, ByteCutsNeverSplitACharacter)
{
    // Every prefix length of a mixed text in every multi-byte page: the result fits in bytes,
    // is a prefix in whole characters, and one more character would not have fitted.
    const QString text = str("aé日") + QString::fromUcs4(U"\U0001F600") + str("b本");
    // One UTF-8 page and four double-byte pages. They give the same character different lengths,
    // so the cut falls elsewhere in each.
    for (const char *collation : {"Latin1_General_100_CI_AS_SC_UTF8", "Japanese_CI_AS", "Chinese_PRC_CI_AS",
                                  "Korean_Wansung_CI_AS", "Chinese_Taiwan_Stroke_CI_AS"}) {
        // In UTF-8 the characters take 1, 2, 3, 4, 1 and 3 bytes, 14 in all, so the last length
        // fits the whole text and the shorter ones end before, inside and after each character.
        for (int length = 1; length <= 14; ++length) {
            SCOPED_TRACE(std::string(collation) + " " + std::to_string(length));
            const ColumnForm f = form(("varchar(" + std::to_string(length) + ")").c_str(), collation);
            // If the form counted units instead of bytes, the checks below would say nothing about
            // byte cuts, so the test stops here.
            ASSERT_TRUE(f.CountsBytes());
            const QString cut = std::get<QString>(FillValues::Convert(text, f, u"C"));
            EXPECT_TRUE(text.startsWith(cut));
            EXPECT_LE(sql::EncodedLength(cut, f.CodePage()), length);
            // When nothing was cut there is no next character to try.
            if (cut.size() < text.size()) {
                // D83D is the first half of the emoji; at the end it would mean that the pair was
                // split.
                EXPECT_FALSE(cut.endsWith(QChar(0xD83D)));
                // The next character is two units when it starts a pair; adding only one would
                // measure half a character.
                const qsizetype next = text[cut.size()].isHighSurrogate() ? 2 : 1;
                // Proves that the cut is the longest possible. In UTF-8 with length 5, "aé" takes
                // 3 bytes and the next character would make it 6.
                EXPECT_GT(sql::EncodedLength(text.left(cut.size() + next), f.CodePage()), length);
            }
        }
    }
}

// Two values for the same column, and whether they must count as the same key.
struct KeyCase
{
    const char *what;
    FillValue a;
    FillValue b;
    const char *type;
    const char *collation;
    // False rows matter as much as true ones: a key that folds too much would reject distinct
    // values, one that folds too little would let duplicates through.
    bool same;
};

// Letter case, accents, width and kana count or not as the collation's name says: CI, AI, WS, KS.
// Without a collation all of them are folded. Trailing blanks do not count, leading ones do.
std::vector<KeyCase> keyCases()
{
    const core::DateTime noon(2024, 5, 1, 12, 0, 0);
    // A time n milliseconds after noon. A datetime column stores steps of a three-hundredth of a
    // second, shown as .000, .003 and .007, so .002 to .004 all meet at .003, while .001 goes to
    // .000 and .005 to .007.
    auto ms = [&](int n) { return core::DateTime(noon.Ticks() + n * core::TimeSpan::TicksPerMillisecond); };
    // Values are compared as the column would store them. In a varchar of page 1252 both Cyrillic
    // names turn into question marks of the same pattern, 4, a blank and 6, so they collide; with
    // another length they do not. An offset is compared by its instant: 12:00 at +02:00 is 10:00
    // at +00:00.
    return {
        {"case and trailing blanks", str("abc "), str("ABC"), "nvarchar(10)", "Latin1_General_CI_AS", true},
        {"leading blanks count", str(" abc"), str("abc"), "nvarchar(10)", "Latin1_General_CI_AS", false},
        {"accents in AI", str("café"), str("CAFE"), "nvarchar(10)", "Latin1_General_CI_AI", true},
        {"accents in AS", str("café"), str("CAFE"), "nvarchar(10)", "Latin1_General_CI_AS", false},
        {"composed and decomposed", str("café"), str("cafe\u0301"), "nvarchar(10)", "Latin1_General_CI_AS", true},
        {"full width without WS", str("ＡＢＣ"), str("abc"), "nvarchar(10)", "Latin1_General_CI_AS", true},
        {"full width with WS", str("ＡＢＣ"), str("abc"), "nvarchar(10)", "Latin1_General_CI_AS_WS", false},
        {"half-width kana without WS", str("ｶﾀ"), str("カタ"), "nvarchar(10)", "Japanese_CI_AS", true},
        {"kana without KS", str("ひらがな"), str("ヒラガナ"), "nvarchar(10)", "Japanese_CI_AS", true},
        {"kana with KS", str("ひらがな"), str("ヒラガナ"), "nvarchar(10)", "Japanese_CI_AS_KS", false},
        {"turkish dotted I", str("İstanbul"), str("ISTANBUL"), "nvarchar(10)", "Turkish_CI_AS", true},
        {"turkish dotless i", str("ıraq"), str("Iraq"), "nvarchar(10)", "Turkish_CI_AS", true},
        {"azeri dotted I", str("İ"), str("i"), "nvarchar(10)", "Azeri_Latin_100_CI_AS", true},
        {"dotted I in latin AS", str("İ"), str("I"), "nvarchar(10)", "Latin1_General_CI_AS", false},
        {"binary keeps accents", str("é"), str("e"), "nvarchar(10)", "Latin1_General_BIN2", false},
        {"no collation folds all", str("ＣＡＦÉ"), str("cafe"), "nvarchar(10)", nullptr, true},
        {"decimal by value", dec("1.5"), dec("1.50"), "decimal(10,2)", nullptr, true},
        {"decimal differs", dec("1.5"), dec("1.05"), "decimal(10,2)", nullptr, false},
        {"decimal zero", dec("0.00"), dec("0"), "decimal(10,2)", nullptr, true},
        {"date-time kind ignored", core::DateTime::SpecifyKind(noon, core::DateTimeKind::Utc), noon, "datetime2", nullptr, true},
        {"datetime .002 and .004", ms(2), ms(4), "datetime", nullptr, true},
        {"datetime .003 and .004", ms(3), ms(4), "datetime", nullptr, true},
        {"datetime .001 and .002", ms(1), ms(2), "datetime", nullptr, false},
        {"datetime .004 and .005", ms(4), ms(5), "datetime", nullptr, false},
        {"datetime2 keeps ms", ms(2), ms(4), "datetime2(3)", nullptr, false},
        {"smalldatetime minute", core::DateTime(noon.Ticks() + 29 * core::TimeSpan::TicksPerSecond), noon, "smalldatetime", nullptr, true},
        {"offset by instant", core::DateTimeOffset(noon, 120), core::DateTimeOffset(core::DateTime(2024, 5, 1, 10, 0, 0), 0),
         "datetimeoffset", nullptr, true},
        {"offset differs", core::DateTimeOffset(noon, 120), core::DateTimeOffset(noon, 0), "datetimeoffset", nullptr, false},
        {"integer kinds", quint8(5), qint64(5), "int", nullptr, true},
        {"bytes", QByteArray("\xde\xad", 2), QByteArray("\xde\xad", 2), "varbinary(10)", nullptr, true},
        {"null and empty", std::monostate(), str(""), "nvarchar(10)", nullptr, false},
        // A varchar keeps its code page's letters; each letter the page lacks is stored as "?".
        {"cyrillic in varchar of 1252", str("Иван Петров"), str("Олег Иванов"), "varchar(20)", "SQL_Latin1_General_CP1_CI_AS", true},
        {"cyrillic against its question marks", str("Иван"), str("????"), "varchar(20)", "SQL_Latin1_General_CP1_CI_AS", true},
        {"cyrillic of another length", str("Иван"), str("Олег С"), "varchar(20)", "SQL_Latin1_General_CP1_CI_AS", false},
        {"cyrillic in nvarchar of 1252", str("Иван"), str("Олег"), "nvarchar(20)", "SQL_Latin1_General_CP1_CI_AS", false},
        {"cyrillic in varchar of 1251", str("Иван"), str("Олег"), "varchar(20)", "Cyrillic_General_CI_AS", false},
        {"cyrillic case in varchar of 1251", str("иван"), str("ИВАН"), "varchar(20)", "Cyrillic_General_CI_AS", true},
        {"japanese in varchar of 1252", str("山田太郎"), str("佐藤花子"), "varchar(20)", "SQL_Latin1_General_CP1_CI_AS", true},
        {"japanese in varchar of 932", str("山田太郎"), str("佐藤花子"), "varchar(20)", "Japanese_CI_AS", false},
        {"cyrillic in varchar of 932", str("Иван"), str("Олег"), "varchar(20)", "Japanese_CI_AS", false},
        {"latin letters of 1252 kept", str("Zoë"), str("Zoe"), "varchar(20)", "SQL_Latin1_General_CP1_CI_AS", false},
        {"polish letters outside 1252", str("łza"), str("śza"), "varchar(20)", "SQL_Latin1_General_CP1_CI_AS", true},
        {"varchar in UTF-8 keeps all", str("Иван"), str("Олег"), "varchar(20)", "Latin1_General_100_CI_AS_SC_UTF8", false},
    };
}

TEST(FillValues, KeyTable)
{
    for (const KeyCase &c : keyCases()) {
        SCOPED_TRACE(c.what);
        const ColumnForm f = form(c.type, c.collation);
        // Only equality is compared here, so the form of a key may change without failing this
        // table; both keys are printed to show why a row failed.
        EXPECT_EQ(FillValues::Key(c.a, f) == FillValues::Key(c.b, f), c.same)
            << FillValues::Key(c.a, f).toStdString() << " vs " << FillValues::Key(c.b, f).toStdString();
    }
}

// Pins the exact text of keys, which the table above leaves free.
TEST(FillValues, KeyOfARow)
{
    const std::vector<FillValue> row = {std::monostate(), qint32(5)};
    const std::vector<ColumnForm> forms = {form("int"), form("int")};
    // A null is written as U+0000 and the columns are parted by U+0001, so a null in a row can not
    // be taken for an empty text or for a 0.
    EXPECT_EQ(FillValues::Key(row, forms), QString(QChar(0)) + QChar(1) + u"5"_qs);
    // The spelling differs from Text, which gives "true" for the same value.
    EXPECT_EQ(FillValues::Key(true, form("bit")), u"True"_qs);
    EXPECT_EQ(FillValues::Key(QByteArray("\x0a\xff", 2), form("varbinary(2)")), u"0AFF"_qs);
    // The trailing blank is dropped and the letters become capitals.
    EXPECT_EQ(FillValues::Key(str("abc "), form("nvarchar(5)")), u"ABC"_qs);
}

// One value with its two texts: the plain one from Text and the preview from Display.
struct TextCase
{
    const char *what;
    FillValue value;
    const char *text;
    const char *display; // null: no display text
};

// Text gives a null as an empty text, while Display gives none at all, so a preview can tell the
// two apart.
TEST(FillValues, TextAndDisplayTable)
{
    // The half second shows where the two texts part: Text leaves it out of date-times, Display
    // writes .5.
    const core::DateTime at(2024, 5, 1, 13, 45, 12, 500);
    // Offsets are in minutes, so -330 is -05:30. For spans it is Text that keeps more: it writes
    // the days and seven digits of fraction, 1.02:03:04.5000000, where Display leaves out the day
    // and the trailing zeros, 02:03:04.5.
    const std::vector<TextCase> cases = {
        {"null", std::monostate(), "", nullptr},
        {"text", str("abc"), "abc", "abc"},
        {"negative integer", qint32(-5), "-5", "-5"},
        {"byte", quint8(255), "255", "255"},
        {"decimal keeps scale", dec("1.50"), "1.50", "1.50"},
        {"double exponent", 1e20, "1E+20", "1E+20"},
        {"double small", 0.1, "0.1", "0.1"},
        {"float", 0.1f, "0.1", "0.1"},
        {"boolean", true, "true", "1"},
        {"bytes", QByteArray("\xde\xad", 2), "DEAD", "0xDEAD"},
        {"midnight", core::DateTime(2024, 5, 1), "2024-05-01", "2024-05-01"},
        {"time of day", at, "2024-05-01 13:45:12", "2024-05-01 13:45:12.5"},
        {"whole seconds", core::DateTime(2024, 5, 1, 13, 45, 12), "2024-05-01 13:45:12", "2024-05-01 13:45:12"},
        {"offset", core::DateTimeOffset(at, 120), "05/01/2024 13:45:12 +02:00", "2024-05-01 13:45:12.5 +02:00"},
        {"negative offset", core::DateTimeOffset(at, -330), "05/01/2024 13:45:12 -05:30", "2024-05-01 13:45:12.5 -05:30"},
        {"span", core::TimeSpan(1, 5, 0), "01:05:00", "01:05:00"},
        {"span fraction", core::TimeSpan(0, 1, 5, 0, 250), "01:05:00.2500000", "01:05:00.25"},
        {"span with days", core::TimeSpan(1, 2, 3, 4, 500), "1.02:03:04.5000000", "02:03:04.5"},
        {"guid", core::Guid::Parse(u"00112233-4455-6677-8899-AABBCCDDEEFF"), "00112233-4455-6677-8899-aabbccddeeff",
         "00112233-4455-6677-8899-aabbccddeeff"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FillValues::Text(c.value), QString::fromUtf8(c.text));
        const std::optional<QString> display = FillValues::Display(c.value);
        // Compares presence first, so a text that is missing or should not be there is reported
        // even though the next check is then skipped.
        EXPECT_EQ(display.has_value(), c.display != nullptr);
        // Both must be there: an empty optional must not be read.
        if (display && c.display) {
            EXPECT_EQ(*display, QString::fromUtf8(c.display));
        }
    }
}

// The server has types of its own for a date and a time of day; the engine holds them as a
// date-time at midnight and as a span.
TEST(FillValues, ServerValuesMapBothWays)
{
    const FillValue date = FillValues::FromSql(core::Date(2024, 5, 1));
    // The get calls below throw on another alternative, so the test stops here with a clear
    // message instead.
    ASSERT_TRUE(std::holds_alternative<core::DateTime>(date));
    EXPECT_EQ(std::get<core::DateTime>(date).Ticks(), core::DateTime(2024, 5, 1).Ticks());
    EXPECT_EQ(std::get<core::DateTime>(date).Kind(), core::DateTimeKind::Unspecified);
    const FillValue time = FillValues::FromSql(core::TimeOfDay(10, 20, 30));
    EXPECT_EQ(std::get<core::TimeSpan>(time), core::TimeSpan(10, 20, 30));
    EXPECT_TRUE(engine::isNull(FillValues::FromSql(std::monostate())));
    EXPECT_EQ(std::get<QString>(FillValues::FromSql(u"x"_qs)), u"x"_qs);
    // A byte stays a byte and is not widened to a larger integer.
    EXPECT_EQ(std::get<quint8>(FillValues::FromSql(quint8(7))), 7);

    EXPECT_EQ(std::get<core::TimeOfDay>(FillValues::ToSql(core::TimeSpan(10, 20, 30))), core::TimeOfDay(10, 20, 30));
    // The scale has to survive the way to the server, hence the comparison as text: 1.50 and 1.5
    // are equal as numbers.
    EXPECT_EQ(std::get<core::Decimal>(FillValues::ToSql(dec("1.50"))).ToString(), u"1.50"_qs);
    // A span can be negative, a time of day can not, so this way back has to fail.
    EXPECT_THROW(FillValues::ToSql(core::TimeSpan(-1, 0, 0)), engine::PlentorException);
    // A value the server layer could not read fails with the engine's own exception and does not
    // pass as a null.
    EXPECT_THROW(FillValues::FromSql(tds::SqlUnreadable{u"A CLR value."_qs}), engine::PlentorException);
}

// Everything a conversion yields, as text, for the locale test below.
QStringList everything()
{
    // The order is fixed by the two tables, so two runs can be compared item by item.
    QStringList out;
    for (const ConvertCase &c : convertCases()) {
        try {
            const FillValue v = FillValues::Convert(c.value, form(c.type, c.collation), u"C");
            // Preview, text and key are each formatted on their own, so each could pick up a
            // locale by itself.
            out << shown(v) << FillValues::Text(v) << FillValues::Key(v, form(c.type, c.collation));
        } catch (const engine::PlentorException &e) {
            // A failure adds its message in place of the three texts, so a conversion that starts
            // or stops failing under some locale also changes the list.
            out << e.message();
        }
    }
    // The key rows add the case folding of Turkish and other letters, where a locale would matter
    // most.
    for (const KeyCase &c : keyCases())
        out << FillValues::Key(c.a, form(c.type, c.collation)) << FillValues::Key(c.b, form(c.type, c.collation));
    return out;
}

TEST(FillValues, NoLocaleOrTimeZoneCounts)
{
    // Taken before any setting changes; the later runs are compared with this one.
    const QStringList plain = everything();
    // A null array means that TZ was not set, which the end of the test has to tell apart from an
    // empty value.
    const QByteArray oldTz = qgetenv("TZ");
    // Holds the default locale of this moment, so it must be made before setDefault is called.
    const QLocale oldLocale;
    // Turkish pairs i with a dotted capital, and German writes a decimal comma, so casing or
    // number formatting that follows the locale would show.
    for (const char *locale : {"tr_TR", "de_DE"}) {
        // The zones lie on both sides of UTC and are not whole hours away from it, so a hidden
        // conversion to or from local time would move the clock.
        for (const char *zone : {"Asia/Kolkata", "America/St_Johns"}) {
            SCOPED_TRACE(std::string(locale) + " " + zone);
            QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
            qputenv("TZ", zone);
            // Makes the C library read the changed variable; setting it alone need not change the
            // zone in use.
            tzset();
            EXPECT_EQ(everything(), plain);
        }
    }
    // A failed EXPECT does not leave the test, so the old settings are also put back after a
    // mismatch. Later tests in the same process depend on that.
    QLocale::setDefault(oldLocale);
    // An empty TZ is not the same as none, so a variable that was not set is removed again.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    // Needed once more, or the C library could keep using the last zone of the loop.
    tzset();
}

} // namespace

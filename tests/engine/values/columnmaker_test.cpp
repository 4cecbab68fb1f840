// Value makers: frozen first values of every key, the Part's edge cases, NULL shares, the row's
// person, conversion for every fitting type, locale independence and the mended bounds.

#include "engine/values/columnmaker.h"

#include "engine/plan/generators.h"
#include "engine/plentorexception.h"
#include "engine/values/fillseeds.h"
#include "engine/values/fillstate.h"
#include "engine/values/fillvalues.h"
#include "fakedata/database.h"
#include "fakedata/faker.h"
#include "fakedata/person.h"
#include "tests/engine/qstringprint.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace vintrell;
using engine::ColumnFill;
using engine::ColumnMaker;
using engine::FillValue;
using engine::FillValues;
using engine::RowContext;
using engine::ValueRule;

namespace {

// Dates are made relative to this fixed day instead of today, so the values do not change with the
// day of the run.
const core::DateTime Reference(2024, 5, 1);

// The default name C matters: Fixture stores its user values and next number under "dbo.T|C", so a
// column of another name finds neither.
ColumnFill column(QStringView key, const char *type, ValueRule rule = {}, const char *name = "C")
{
    return ColumnFill({.Column = sql::ColumnInfo({.Name = QString::fromLatin1(name), .Type = QString::fromLatin1(type),
                                                  .Nullable = true}),
                       .Type = engine::FillType::Parse(QString::fromLatin1(type)),
                       .Generator = key.toString(),
                       .Rule = std::move(rule)});
}

// The table dbo.T with what a maker needs to know about it. The owner points at the state inside
// the same object, so use a Fixture where it was made; a copy would still point at the first one's
// state.
struct Fixture
{
    engine::FillState state;
    ColumnMaker::Owner owner;

    explicit Fixture(const char *language = "en", qint32 seed = 7)
    {
        owner.Table = engine::TableFill({.Table = sql::TableInfo({.Schema = u"dbo"_qs, .Name = u"T"_qs})});
        owner.State = &state;
        owner.Language = QString::fromLatin1(language);
        owner.Reference = Reference;
        // The seed is derived from the fill's seed and the table's full name, so two fixtures with
        // the same seed give a column the same values.
        owner.TableSeed = engine::FillSeeds::Table(seed, u"dbo.T");
        // What "sql" and "csv" columns pick from.
        state.UserValues[u"dbo.T|C"_qs] = {u"red"_qs, u"green"_qs, u"blue"_qs};
        state.NextSequence[u"dbo.T|C"_qs] = 1;
    }

    // Builds a new maker each time, so a second call with the same column starts again at the
    // first value. A "sequence" goes on instead, because its next number lives in the state.
    std::vector<FillValue> make(const ColumnFill &c, int count, const RowContext &row = {})
    {
        ColumnMaker maker(owner, c);
        std::vector<FillValue> values;
        for (int i = 0; i < count; ++i)
            values.push_back(maker.Make(row));
        return values;
    }
};

// Gives NULL a visible word, for the frozen lines and for failure messages.
QString shown(const FillValue &value)
{
    return FillValues::Display(value).value_or(u"NULL"_qs);
}

// A type each key fits, for the frozen values.
const char *typeFor(const QString &key)
{
    // A type is part of its frozen line and can shape the values, so changing an entry here
    // changes the golden file. Keys not listed get nvarchar(200).
    static const std::map<QString, const char *> types = {
        {u"amount"_qs, "decimal(10,2)"}, {u"integer"_qs, "int"}, {u"decimal"_qs, "decimal(10,2)"}, {u"boolean"_qs, "bit"},
        {u"sequence"_qs, "int"}, {u"date"_qs, "date"}, {u"date-time"_qs, "datetime2(7)"}, {u"time"_qs, "time(7)"},
        {u"guid"_qs, "uniqueidentifier"}, {u"bytes"_qs, "varbinary(8)"}, {u"birth-date"_qs, "date"},
        {u"latitude"_qs, "decimal(9,6)"}, {u"longitude"_qs, "decimal(9,6)"}, {u"text"_qs, "nvarchar(100)"},
        {u"paragraph"_qs, "nvarchar(max)"}, {u"country-code"_qs, "char(2)"}, {u"code"_qs, "nvarchar(20)"},
    };
    const auto found = types.find(key);
    return found == types.end() ? "nvarchar(200)" : found->second;
}

// A list without entries makes only NULLs, so "list" and "pattern" get something to work with; the
// other keys run on their own defaults.
ValueRule goldenRule(const QString &key)
{
    if (key == u"list")
        return ValueRule({.Values = engine::TextList({u"alpha"_qs, u"beta"_qs, u"gamma"_qs})});
    if (key == u"pattern")
        return ValueRule({.Pattern = u"[A-F]{2}-\\d{3}"_qs});
    return {};
}

// One line per language and key, in the form "en integer int: first | second | third". The key
// "default" is left out because no maker can be built for it.
QStringList goldenLines()
{
    QStringList lines;
    for (const char *language : {"en", "de"}) {
        for (const engine::GeneratorInfo &info : engine::Generators::All()) {
            const QString key = info.Key();
            if (key == u"default")
                continue;
            // A new fixture for each key, so no key's values depend on which ones ran before it.
            Fixture f(language);
            QStringList values;
            try {
                for (const FillValue &v : f.make(column(key, typeFor(key), goldenRule(key)), 3))
                    values << shown(v);
            } catch (const engine::PlentorException &e) {
                // A language may lack the data for a key; the message is then frozen in place of
                // the values.
                values << e.message();
            }
            lines << QStringLiteral("%1 %2 %3: %4").arg(QString::fromLatin1(language), key,
                                                         QString::fromLatin1(typeFor(key)), values.join(u" | "_qs));
        }
    }
    return lines;
}

// Saved seeds depend on these values: the file changes only on purpose, with a note why. Set
// VINTRELL_WRITE_GOLDEN=1 to write it anew.
TEST(ColumnMaker, FirstValuesOfEveryKeyAreFrozen)
{
    const QString path = QDir::cleanPath(QStringLiteral(DATA_DIR "/../../data/valuemakers.txt"));
    const QStringList lines = goldenLines();
    // Ends as skipped, so a run that only wrote the file is not mistaken for one that compared it.
    if (qEnvironmentVariableIsSet("VINTRELL_WRITE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write((lines.join(u'\n') + u'\n').toUtf8());
        GTEST_SKIP() << "wrote " << path.toStdString();
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    // Skipping empty parts drops the piece behind the last line break, which would otherwise make
    // the counts differ.
    const QStringList frozen = QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Has to stop the test: the loop below reads both lists by the same index.
    ASSERT_EQ(frozen.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], frozen[i]);
}

// One column and the condition that each value made for it must meet.
struct EdgeCase
{
    const char *what;
    QStringView key;
    const char *type;
    ValueRule rule;
    std::function<bool(const FillValue &)> holds;
};

// Both ends belong to the range. Bounds are given as text and compared as decimals, so no binary
// rounding moves them.
bool between(const FillValue &v, const char *low, const char *high)
{
    const core::Decimal d = FillValues::Decimal(v);
    return d >= core::Decimal::Parse(QString::fromLatin1(low)) && d <= core::Decimal::Parse(QString::fromLatin1(high));
}

// Finds the pattern anywhere in the text, so the callers write ^ and $ to hold the whole value to
// it.
bool matches(const FillValue &v, const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(FillValues::Text(v)).hasMatch();
}

core::Decimal dec(const char *text)
{
    return core::Decimal::Parse(QString::fromLatin1(text));
}

TEST(ColumnMaker, EdgeCases)
{
    // Captured by reference in one case below, so it has to outlive the list.
    const core::DateTime future = Reference.AddYears(3);
    // The cases show how the type steers a key. With Min 10 above Max 5 the value is Min. A
    // password takes 16 letters in nvarchar(50), 2 in nvarchar(2) and 12 without a limit. Bytes
    // are 16 long for max and stop at 64 for binary(200). A code reads like ABC-12345 where it
    // fits, shrinks to two letters and four digits at length 6, and to three letters at length 3.
    const std::vector<EdgeCase> cases = {
        {"tinyint integer", u"integer", "tinyint", {}, [](const FillValue &v) { return between(v, "1", "255"); }},
        {"Min above Max", u"integer", "int", ValueRule({.Min = dec("10"), .Max = dec("5")}),
         [](const FillValue &v) { return std::get<qint32>(v) == 10; }},
        {"decimal Max below Min", u"decimal", "decimal(10,2)", ValueRule({.Min = dec("7.5"), .Max = dec("1")}),
         [](const FillValue &v) { return FillValues::Decimal(v) == dec("7.5"); }},
        {"amount whole", u"amount", "decimal(10,0)", {}, [](const FillValue &v) { return matches(v, "^\\d+$") && between(v, "1", "1000"); }},
        {"amount money", u"amount", "money", {}, [](const FillValue &v) {
             // money keeps four decimals, yet an amount uses two: rounding to two must leave the
             // value as it is.
             return between(v, "1", "1000") && core::Decimal::Round(FillValues::Decimal(v), 2) == FillValues::Decimal(v);
         }},
        {"password 50", u"password", "nvarchar(50)", {}, [](const FillValue &v) { return matches(v, "^\\w{16}$"); }},
        {"password 2", u"password", "nvarchar(2)", {}, [](const FillValue &v) { return matches(v, "^\\w{2}$"); }},
        {"password max", u"password", "nvarchar(max)", {}, [](const FillValue &v) { return matches(v, "^\\w{12}$"); }},
        {"bytes max", u"bytes", "varbinary(max)", {}, [](const FillValue &v) { return std::get<QByteArray>(v).size() == 16; }},
        {"bytes 200", u"bytes", "binary(200)", {}, [](const FillValue &v) { return std::get<QByteArray>(v).size() == 64; }},
        {"country-code 3", u"country-code", "char(3)", {}, [](const FillValue &v) { return matches(v, "^[A-Z]{3}$"); }},
        {"country-code 2", u"country-code", "char(2)", {}, [](const FillValue &v) { return matches(v, "^[A-Z]{2}$"); }},
        {"country-code 50", u"country-code", "nvarchar(50)", {}, [](const FillValue &v) { return matches(v, "^[A-Z]{2}$"); }},
        {"code 20", u"code", "nvarchar(20)", {}, [](const FillValue &v) { return matches(v, "^[A-Z]{3}-\\d{5}$"); }},
        {"code max", u"code", "nvarchar(max)", {}, [](const FillValue &v) { return matches(v, "^[A-Z]{3}-\\d{5}$"); }},
        {"code 6", u"code", "nvarchar(6)", {}, [](const FillValue &v) { return matches(v, "^[A-Z]{2}\\d{4}$"); }},
        {"code 3", u"code", "char(3)", {}, [](const FillValue &v) { return matches(v, "^[A-Z]{3}$"); }},
        {"text 100", u"text", "nvarchar(100)", {}, [](const FillValue &v) {
             // Held to both sides: never longer than the column, and at least half of it.
             const QString t = std::get<QString>(v);
             return t.size() <= 100 && t.size() >= 50;
         }},
        {"future From", u"date", "date", ValueRule({.From = future}), [&](const FillValue &v) {
             // From lies three years after the reference day and there is no To. The values have
             // to fall between the two days, 2024-05-01 to 2027-05-01.
             const auto d = std::get<core::DateTime>(v);
             return d >= Reference && d <= future;
         }},
        {"empty list", u"list", "nvarchar(10)", {}, [](const FillValue &v) { return engine::isNull(v); }},
        {"boolean", u"boolean", "bit", {}, [](const FillValue &v) { return std::holds_alternative<bool>(v); }},
        {"time of day", u"time", "time(7)", {}, [](const FillValue &v) {
             // Midnight at the start of the day is allowed; 24:00 is not, as time(7) can not hold
             // it.
             const auto t = std::get<core::TimeSpan>(v).Ticks();
             return t >= 0 && t < core::TimeSpan::TicksPerDay;
         }},
    };
    for (const EdgeCase &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // Two hundred values from a fixed seed: a failure repeats on the next run. The first bad
        // value ends the test, with the case named by the trace.
        for (const FillValue &v : f.make(column(c.key, c.type, c.rule), 200))
            ASSERT_TRUE(c.holds(v)) << shown(v).toStdString();
    }
}

// Calls the text function directly with a seeded faker, so the lengths are the same in each run.
TEST(ColumnMaker, TextGrowsToSixTenthsOfItsLength)
{
    Fixture f;
    fakedata::Faker faker(u"en"_qs);
    faker.SetRandom(std::make_shared<fakedata::Randomizer>(5));
    for (int i = 0; i < 50; ++i) {
        const QString text = ColumnMaker::Text(faker, 100);
        // 100 × 0.6 is a little above 60 in double, so 60 units still take another sentence.
        EXPECT_GT(text.size(), 60);
    }
    // Without a length the text is a paragraph; three full stops stand for at least three
    // sentences.
    const QString paragraph = ColumnMaker::Text(faker, std::nullopt);
    EXPECT_GE(paragraph.count(u'.'), 3);
    EXPECT_EQ(ColumnMaker::Capital(u"istanbul"_qs), u"Istanbul"_qs);
    EXPECT_EQ(ColumnMaker::Capital(QString()), QString());
}

TEST(ColumnMaker, NullSharesReplaceValuesWithoutMovingThem)
{
    // The three columns differ in their NULL share alone and share one seed, so value i of one can
    // be held against value i of another.
    Fixture f;
    const auto plain = f.make(column(u"integer", "int", ValueRule({.NullPercent = 0})), 500);
    const auto some = f.make(column(u"integer", "int", ValueRule({.NullPercent = 10})), 500);
    const auto all = f.make(column(u"integer", "int", ValueRule({.NullPercent = 100})), 100);
    int nulls = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_FALSE(engine::isNull(plain[i]));
        // Where a value was not replaced it must equal the plain one at the same place. If a NULL
        // skipped a draw, or the NULL decision used up one of the value's draws, the later values
        // would shift and fail here.
        if (engine::isNull(some[i]))
            ++nulls;
        else
            EXPECT_EQ(std::get<qint32>(some[i]), std::get<qint32>(plain[i]));
    }
    // Ten percent of 500 is 50; the wide band from 20 to 80 checks the share without pinning the
    // exact draw.
    EXPECT_GT(nulls, 20);
    EXPECT_LT(nulls, 80);
    for (const FillValue &v : all)
        EXPECT_TRUE(engine::isNull(v));
}

TEST(ColumnMaker, PersonColumnsReadTheRowsPerson)
{
    Fixture f;
    // Made with a seed of its own, so its name and e-mail do not come from the column's draws.
    fakedata::Person person(u"en"_qs, 99, Reference);
    const RowContext row{&person};
    EXPECT_EQ(std::get<QString>(f.make(column(u"first-name", "nvarchar(50)"), 1, row)[0]), person.FirstName);
    EXPECT_EQ(std::get<QString>(f.make(column(u"email", "nvarchar(100)"), 1, row)[0]), person.Email);
    EXPECT_EQ(std::get<core::DateTime>(f.make(column(u"birth-date", "datetime2(7)"), 1, row)[0]), person.DateOfBirth);
    // Without a person the column draws its own values, and a column's values are its own.
    const auto own = f.make(column(u"first-name", "nvarchar(50)"), 5);
    // Two makers for the same column must give the same five values, which shows that a column's
    // draws do not depend on the makers built before it.
    EXPECT_EQ(FillValues::Key(own, std::vector<engine::ColumnForm>(5)),
              FillValues::Key(f.make(column(u"first-name", "nvarchar(50)"), 5), std::vector<engine::ColumnForm>(5)));
    // A single match may be chance; five out of five would mean that the person is used without
    // being handed over.
    int sameAsPerson = 0;
    for (const FillValue &v : own)
        sameAsPerson += std::get<QString>(v) == person.FirstName;
    EXPECT_LT(sameAsPerson, 5);
    // Keys are told apart by case, so "Longitude" is not the key "longitude". The country is not
    // read from the person.
    EXPECT_TRUE(ColumnMaker::IsPersonGenerator(u"longitude"));
    EXPECT_FALSE(ColumnMaker::IsPersonGenerator(u"Longitude"));
    EXPECT_FALSE(ColumnMaker::IsPersonGenerator(u"country"));
}

TEST(ColumnMaker, EveryKeyConvertsForTheTypesItFits)
{
    // Each type with its collation, or null where the column needs none. The list mixes narrow,
    // wide and unlimited types, so a conversion has to cut, round or change the kind of value.
    const std::vector<std::pair<const char *, const char *>> types = {
        {"tinyint", nullptr}, {"int", nullptr}, {"bigint", nullptr}, {"decimal(10,2)", nullptr}, {"decimal(38,0)", nullptr},
        {"money", nullptr}, {"real", nullptr}, {"float", nullptr}, {"bit", nullptr}, {"nvarchar(50)", nullptr},
        {"varchar(10)", "Latin1_General_100_CI_AS_SC_UTF8"}, {"char(3)", "Latin1_General_CI_AS"}, {"nvarchar(max)", nullptr},
        {"varbinary(16)", nullptr}, {"binary(200)", nullptr}, {"date", nullptr}, {"datetime", nullptr},
        {"smalldatetime", nullptr}, {"datetime2(3)", nullptr}, {"datetimeoffset", nullptr}, {"time(0)", nullptr},
        {"uniqueidentifier", nullptr}, {"xml", nullptr}, {"sql_variant", nullptr}};
    Fixture f;
    for (const engine::GeneratorInfo &info : engine::Generators::All()) {
        for (const auto &[type, collation] : types) {
            const engine::FillType fillType = engine::FillType::Parse(QString::fromLatin1(type));
            // The user's own values (a list, a pattern, a query, a file) convert or fail as they
            // are written; every other key must always convert.
            static const QStringList userContent = {u"default"_qs, u"list"_qs, u"pattern"_qs, u"sql"_qs, u"csv"_qs};
            // Pairs the plan would not offer are passed over, so a key added later is tested here
            // as soon as it fits a type.
            if (!engine::Generators::Fits(info.Key(), fillType) || userContent.contains(info.Key()))
                continue;
            SCOPED_TRACE(info.Key().toStdString() + " " + type);
            ColumnFill c = column(info.Key(), type, goldenRule(info.Key()));
            // The helper sets no collation, so these columns are built in full; a UTF-8 collation
            // counts a varchar's length in bytes rather than letters.
            if (collation)
                c = ColumnFill({.Column = sql::ColumnInfo({.Name = u"C"_qs, .Type = QString::fromLatin1(type),
                                                           .Collation = QString::fromLatin1(collation)}),
                                .Type = fillType, .Generator = info.Key(), .Rule = goldenRule(info.Key())});
            ColumnMaker maker(f.owner, c);
            for (int i = 0; i < 500; ++i) {
                const FillValue v = maker.Make({});
                // NULL is allowed, since a "sequence" gives it once the type has no number left.
                // Any other value must be of the kind the field for this type takes.
                if (!engine::isNull(v)) {
                    ASSERT_EQ(engine::kindOf(v), FillValues::FieldKind(fillType));
                }
            }
        }
    }
}

// An exception of another class is not caught below and fails the test, which is how an escaped
// library error would show.
TEST(ColumnMaker, EveryLanguageMakesValuesOrNamesTheColumn)
{
    // Whatever a language's data lacks, a column either makes values or ends with a sentence
    // that names it; no library error escapes.
    for (const QString &language : fakedata::Database::GetAllLocales()) {
        // The Latin-1 bytes are temporary; that is enough, as the constructor copies them into its
        // own string.
        Fixture f(language.toLatin1().constData());
        for (const engine::GeneratorInfo &info : engine::Generators::All()) {
            if (info.Key() == u"default")
                continue;
            try {
                f.make(column(info.Key(), typeFor(info.Key()), goldenRule(info.Key())), 3);
            } catch (const engine::PlentorException &e) {
                // Checks only that the message names the column, since its wording depends on what
                // the language lacks.
                EXPECT_TRUE(e.message().contains(u"column C"_qs)) << e.message().toStdString();
            }
        }
    }
}

TEST(ColumnMaker, TheSameSeedGivesTheSameValuesInAnyLocale)
{
    const QStringList plain = goldenLines();
    // A default QLocale copies the one in force, which is put back at the end so the tests that
    // follow are not affected.
    const QLocale old;
    // Turkish upper and lower case treat the letter i differently, and German writes a decimal
    // comma; formatting by the default locale would change the lines.
    for (const char *locale : {"tr_TR", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        // EXPECT rather than ASSERT, because leaving the test here would skip the line that
        // restores the locale.
        EXPECT_EQ(goldenLines(), plain) << locale;
    }
    QLocale::setDefault(old);
}

// The first number is the larger of the state's next number and the rule's Min. The maker writes
// the next one back, so the blocks below set it again before each check.
TEST(ColumnMaker, SequenceHonoursTheRulesLowerBoundOnly)
{
    Fixture f;
    // An empty table with a check constraint [Id] >= 1000.
    auto first = f.make(column(u"sequence", "int", ValueRule({.Min = dec("1000"), .Max = dec("100000")})), 2);
    EXPECT_EQ(std::get<qint32>(first[0]), 1000);
    EXPECT_EQ(std::get<qint32>(first[1]), 1001);
    // Two numbers were given, so the state stands at the one after 1001.
    EXPECT_EQ(f.state.NextSequence.at(u"dbo.T|C"_qs), 1002);
    // A table whose largest value is 4000.
    f.state.NextSequence[u"dbo.T|C"_qs] = 4001;
    // Min is 1000 but the table is already past it, so 4001 wins; starting at 1000 would repeat
    // stored keys.
    EXPECT_EQ(std::get<qint32>(f.make(column(u"sequence", "int", ValueRule({.Min = dec("1000")})), 1)[0]), 4001);
    // A key planned 1 to 100,000 still numbers 150,000 rows.
    f.state.NextSequence[u"dbo.T|C"_qs] = 1;
    // The column is not marked as chosen and has no check constraint, so the planned Max of
    // 100,000 does not end it.
    const auto many = f.make(column(u"sequence", "int", ValueRule({.Min = dec("1"), .Max = dec("100000")})), 150000);
    EXPECT_EQ(std::get<qint32>(many.back()), 150000);
    // Stored numbers may be negative: a maximum of -1 goes on at 0.
    f.state.NextSequence[u"dbo.T|C"_qs] = 0;
    EXPECT_EQ(std::get<qint32>(f.make(column(u"sequence", "int"), 1)[0]), 0);
    // A column the state never read starts at 1.
    f.state.NextSequence.erase(u"dbo.T|C"_qs);
    EXPECT_EQ(std::get<qint32>(f.make(column(u"sequence", "int"), 1)[0]), 1);
    // The last 64-bit number is given once; then the column has no value left.
    f.state.NextSequence[u"dbo.T|C"_qs] = std::numeric_limits<qint64>::max();
    EXPECT_EQ(std::get<qint64>(f.make(column(u"sequence", "bigint"), 1)[0]), std::numeric_limits<qint64>::max());
    // The column is marked as used up together with its last number, not at the next request: one
    // more than the largest qint64 can not be stored as the next number.
    EXPECT_TRUE(f.state.Exhausted.contains(u"dbo.T|C"_qs));
}

TEST(ColumnMaker, IntegerBoundsBeyondSixtyFourBits)
{
    Fixture f;
    // The bound of 10^20 lies above the largest 64-bit integer, about 9.2 × 10^18. Values must
    // still start at 1; a bound that wrapped around could turn negative.
    for (const FillValue &v : f.make(column(u"integer", "decimal(38,0)", ValueRule({.Max = dec("100000000000000000000")})), 200))
        EXPECT_GE(FillValues::Decimal(v), core::Decimal(1));
    // The span of 2 × 10^27 does not fit 64 bits either; here it is enough that each row gets a
    // value.
    for (const FillValue &v : f.make(column(u"integer", "decimal(38,0)", ValueRule({.Min = dec("-1E+27"), .Max = dec("1E+27")})), 200))
        EXPECT_FALSE(engine::isNull(v));
}

TEST(ColumnMaker, BuildFailures)
{
    Fixture f;
    // Only builds the maker, so what it reports was found before any row is made.
    auto failure = [&](const ColumnFill &c) {
        try {
            ColumnMaker maker(f.owner, c);
        } catch (const engine::PlentorException &e) {
            return e.message();
        }
        return u"no failure"_qs;
    };
    EXPECT_EQ(failure(column(u"default", "int")), u"Column C uses default, which Plentor can not make yet."_qs);
    // The key is matched by case, so the capital letter makes it an unknown one.
    EXPECT_EQ(failure(column(u"Integer", "int")), u"Column C uses Integer, which Plentor can not make yet."_qs);
    // The fixture holds user values for C alone, so this column has nothing to pick from, and the
    // message gives its full name.
    EXPECT_EQ(failure(column(u"sql", "int", {}, "Other")), u"There are no values for dbo.T.Other to pick from."_qs);
    // An unclosed group has to fail here; the wording is left open.
    EXPECT_NE(failure(column(u"pattern", "nvarchar(10)", ValueRule({.Pattern = u"(ab"_qs}))), u"no failure"_qs);
    EXPECT_EQ(failure(column(u"csv", "nvarchar(10)")), u"no failure"_qs);
    // A list entry that is not the column's type fails in Make.
    ColumnMaker maker(f.owner, column(u"list", "int", ValueRule({.Values = engine::TextList({u"x"_qs})})));
    // The list is accepted when the maker is built; "x" meets the int conversion only when a row
    // asks for a value.
    EXPECT_THROW(maker.Make({}), engine::PlentorException);
}

// Makers with a range of their own (dates of birth, coordinates) keep the limits the plan shows:
// a check constraint's in the rule, or the user's own on a column they chose; "sequence" stops
// at the last number the column may hold.
TEST(ColumnMaker, MakersWithTheirOwnRangeKeepTheShownLimits)
{
    const core::DateTime from1980(1980, 1, 1), to1985(1985, 12, 31), from1990(1990, 1, 1), to1995(1995, 1, 1);
    // Returns a copy marked as the user's choice; the plan's own columns stay unmarked.
    const auto chosen = [](ColumnFill c) { return c.with([](ColumnFill::Fields &f) { f.Chosen = true; }); };
    // Copies both days into the function it returns, because the arguments may be gone when it
    // runs. Both ends count as inside, at midnight of the day.
    const auto dates = [](const core::DateTime &low, const core::DateTime &high) {
        return [=](const FillValue &v) {
            const auto d = std::get<core::DateTime>(v);
            return d.Ticks() >= low.Ticks() && d.Ticks() <= high.Ticks();
        };
    };
    struct Case
    {
        const char *what;
        ColumnFill column;
        // What the user set by hand, entered under the column's name before the maker is built;
        // none means the limits come from the plan.
        std::optional<engine::ColumnSettings> user;
        std::function<bool(const FillValue &)> holds;
    };
    // A chosen key whose user set no limits ignores the rule's 1990 to 1995 and keeps 90 to 18
    // years before the reference day, 1934-05-01 to 2006-05-01. With only From 2015 the end
    // allowed is 2087, as wide as those 72 years. A Max of 1000 still leaves latitudes at 90,
    // while a check of -1200 to -200 takes longitudes past the globe.
    const std::vector<Case> cases = {
        {"birth dates inside a check", column(u"birth-date", "date", ValueRule({.From = from1990, .To = to1995})), {},
         dates(from1990, to1995)},
        {"birth dates the user chose", chosen(column(u"birth-date", "date", ValueRule({.From = from1980, .To = to1985}))),
         engine::ColumnSettings({.Generator = u"birth-date"_qs, .From = from1980, .To = to1985}), dates(from1980, to1985)},
        {"birth dates from a year the user chose", chosen(column(u"birth-date", "datetime2(7)", ValueRule({.From = core::DateTime(2015, 1, 1)}))),
         engine::ColumnSettings({.Generator = u"birth-date"_qs, .From = core::DateTime(2015, 1, 1)}),
         dates(core::DateTime(2015, 1, 1), core::DateTime(2087, 1, 1))},
        {"a chosen key keeps its range when the user set none", chosen(column(u"birth-date", "date", ValueRule({.From = from1990, .To = to1995}))),
         engine::ColumnSettings({.Generator = u"birth-date"_qs}), dates(Reference.AddYears(-90), Reference.AddYears(-18))},
        {"latitudes at or above 0", column(u"latitude", "decimal(9,6)", ValueRule({.Min = dec("0"), .Max = dec("1000")})), {},
         [](const FillValue &v) { return between(v, "0", "90"); }},
        {"latitudes above 0 in a float", column(u"latitude", "float", ValueRule({.Min = dec("0.000001"), .Max = dec("1000")})), {},
         [](const FillValue &v) { return std::get<double>(v) > 0 && std::get<double>(v) <= 90; }},
        {"longitudes the user chose", chosen(column(u"longitude", "decimal(9,6)", ValueRule({.Min = dec("-10"), .Max = dec("10")}))),
         engine::ColumnSettings({.Generator = u"longitude"_qs, .Min = dec("-10"), .Max = dec("10")}),
         [](const FillValue &v) { return between(v, "-10", "10"); }},
        {"longitudes below a bound past the globe", column(u"longitude", "decimal(9,4)", ValueRule({.Min = dec("-1200"), .Max = dec("-200")})), {},
         [](const FillValue &v) { return between(v, "-1200", "-200"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.user)
            f.owner.Settings = f.owner.Settings.with(u"C"_qs, *c.user);
        fakedata::Person person(u"en"_qs, 99, Reference);
        // Rows with a shared person keep the limits too: its own value when inside, else one drawn.
        for (const RowContext &row : {RowContext{}, RowContext{&person}})
            for (const FillValue &v : f.make(c.column, 300, row))
                ASSERT_TRUE(c.holds(v)) << shown(v).toStdString();
    }

    // The person's own values stay where they fall inside the limits.
    Fixture f;
    fakedata::Person person(u"en"_qs, 99, Reference);
    // A day on either side leaves room for other dates, so an exact match shows that the person's
    // own birth date was used and not one drawn from the range.
    const core::DateTime born = person.DateOfBirth;
    EXPECT_EQ(std::get<core::DateTime>(f.make(column(u"birth-date", "datetime2(7)", ValueRule({.From = born.AddDays(-1), .To = born.AddDays(1)})), 1,
                                              RowContext{&person})[0]),
              born);
}

TEST(ColumnMaker, SequenceStopsAtTheLastNumberItsColumnMayHold)
{
    // One column with the state's next number and whatever ends its range: the type, a check
    // constraint or the user's own Max.
    struct Case
    {
        const char *what;
        const char *type;
        qint64 next;
        std::vector<const char *> checks;
        std::optional<core::Decimal> userMax;
        std::vector<qint64> values; ///< then NULL, with the column named in the state
    };
    // The check (6)>[C] allows 5 at most, so a start at 4 gives 4 and 5. In nvarchar(3) the last
    // number is 999, because 1000 needs a fourth digit.
    const std::vector<Case> cases = {
        {"smallint", "smallint", 32766, {}, {}, {32766, 32767}},
        {"a check", "int", 99, {"([C]>=(1) AND [C]<=(100))"}, {}, {99, 100}},
        {"a check written the other way", "bigint", 4, {"((6)>[C])"}, {}, {4, 5}},
        {"the user's own largest value", "int", 7, {}, dec("8"), {7, 8}},
        {"three digits of text", "nvarchar(3)", 998, {}, {}, {998, 999}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        std::vector<sql::CheckConstraintInfo> checks;
        for (const char *definition : c.checks)
            checks.emplace_back(sql::CheckConstraintInfo::Fields{.Name = u"CK"_qs, .Definition = QString::fromLatin1(definition)});
        // Replaces the fixture's table by one with the same name and the checks, so the state's
        // key "dbo.T|C" still applies.
        f.owner.Table = engine::TableFill({.Table = sql::TableInfo({.Schema = u"dbo"_qs, .Name = u"T"_qs,
                                                                   .CheckConstraints = sql::SchemaList<sql::CheckConstraintInfo>(checks)})});
        // The planned Max of 100,000 lies above each expected last number, so it can not be what
        // stops the column.
        ColumnFill c0 = column(u"sequence", c.type, ValueRule({.Min = dec("1"), .Max = dec("100000")}));
        if (c.userMax) {
            // The user's limit is entered in two places: the column is marked as chosen, and the
            // settings hold the Max.
            c0 = c0.with([](ColumnFill::Fields &fields) { fields.Chosen = true; });
            f.owner.Settings = f.owner.Settings.with(u"C"_qs, engine::ColumnSettings({.Generator = u"sequence"_qs, .Max = c.userMax}));
        }
        f.state.NextSequence[u"dbo.T|C"_qs] = c.next;
        // Asks for two rows more than there are numbers: the first must be NULL, and the second
        // shows that the column stays so instead of starting over.
        const std::vector<FillValue> made = f.make(c0, int(c.values.size()) + 2);
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(FillValues::Text(made[i]), QString::number(c.values[i]));
        EXPECT_TRUE(engine::isNull(made[c.values.size()]));
        EXPECT_TRUE(engine::isNull(made.back()));
        // The state keeps the name of the used-up column after the maker is gone.
        EXPECT_TRUE(f.state.Exhausted.contains(u"dbo.T|C"_qs));
    }
}

} // namespace

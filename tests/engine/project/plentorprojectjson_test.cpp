/*
 * Checks the text form of a project without touching a project file: writing settings as JSON,
 * parsing them back, making CSV paths relative and adding the file suffix. Fixed settings are
 * compared with golden texts from the data folder, while a seeded generator supplies varied
 * projects that must survive writing and parsing unchanged. One constant path stands for the
 * project's place, and file settings are made relative to its folder when written and absolute
 * again when read.
 */
#include "engine/project/plentorproject.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <random>

using namespace vintrell;
using namespace vintrell::engine;

namespace {

// Serves only as text: its folder /home/u/p is the base for relative file settings, and nothing
// here opens it.
const QString kPath = QStringLiteral("/home/u/p/fill.plentor.json");

// A missing golden file gives an empty string, which is why callers assert that the text is not
// empty before comparing. Otherwise a lost data file would show up as a puzzling difference in the
// JSON.
QString golden(const char *name)
{
    QFile file(QStringLiteral(DATA_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// ColumnSettings takes its values from a Fields object when it is built, so the callback fills one
// first and the result is made from it. A test can then name just the fields it needs inside a
// larger expression.
ColumnSettings columnOf(const std::function<void(ColumnSettings::Fields &)> &set)
{
    ColumnSettings::Fields fields;
    set(fields);
    return ColumnSettings(std::move(fields));
}

TEST(PlentorProjectToJson, WritesEveryFieldInTheFormatsOrder)
{
    // The target carries a port, the flag set to true and a user, so the optional parts of a
    // target are written too.
    const sql::SqlTarget target(QStringLiteral("tcp:srv.example.com,1433"), QStringLiteral("Kundendatenbank"),
                                sql::SqlSignIn::SqlLogin, true, QStringLiteral("app_user"));
    const NameMap<ColumnSettings> columns{
        {QStringLiteral("Preis"), columnOf([](auto &f) {
             f.Min = core::Decimal::Parse(u"1.50");
             f.Max = core::Decimal::Parse(u"99999.99");
         })},
        {QStringLiteral("Winzig"), columnOf([](auto &f) { f.Min = core::Decimal::Parse(u"0.0000001"); })},
        {QStringLiteral("Name"), columnOf([](auto &f) {
             f.Generator = QStringLiteral("name.firstName");
             // These texts mix a non-ASCII letter, a quote, a backslash and HTML characters. JSON
             // requires escapes for the quote and the backslash, while for the others writers
             // differ, so the golden text pins down the form.
             f.Values = TextList({QStringLiteral("Zoë"), QStringLiteral("O\"Brien"), QStringLiteral("<b>&'x'\\")});
             f.Pattern = QStringLiteral("[A-Z]{3}");
             f.Query = QStringLiteral("SELECT name FROM dbo.Names");
             // This file lies below the project's folder, while the one of the column Anderswo
             // lies outside it, so both written forms of a path occur in one text.
             f.File = QStringLiteral("/home/u/p/data/names.csv");
             f.FileColumn = QStringLiteral("2");
             f.NullPercent = 10;
         })},
        {QStringLiteral("Datum"), columnOf([](auto &f) {
             // One time has extra ticks and no stated kind, the other is UTC, so the golden text
             // covers a fine fraction as well as both kinds.
             f.From = core::DateTime(2024, 1, 2, 3, 4, 5).AddTicks(1234500);
             f.To = core::DateTime(2024, 12, 31, 23, 59, 59, 900, core::DateTimeKind::Utc);
         })},
        {QStringLiteral("Anderswo"), columnOf([](auto &f) { f.File = QStringLiteral("/home/u/other/x.csv"); })},
    };
    const auto tableOf = [](qint32 rows, NameMap<ColumnSettings> cols = {}) {
        return TableSettings(TableSettings::Fields{.Rows = rows, .Columns = std::move(cols)});
    };
    const NameMap<TableSettings> tables{
        {QStringLiteral("販売.注文"), tableOf(250, columns)},
        {QStringLiteral("dbo.Zeta"), tableOf(5)},
        {QStringLiteral("dbo.Empty"), tableOf(0)},
        {QStringLiteral("dbo.apple"), tableOf(7)},
    };
    const FillOptions options(FillOptions::Fields{.Tables = tables,
                                                  .Seed = 42,
                                                  .Locale = QStringLiteral("de"),
                                                  .EmptyFirst = true,
                                                  .FireTriggers = true,
                                                  .CheckConstraints = false});
    const QString expected = golden("full.plentor.json");
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(PlentorProject::ToJson(kPath, target, options), expected);
}

TEST(PlentorProjectToJson, LeavesTheDefaultsOut)
{
    const sql::SqlTarget target(QStringLiteral("s"), QStringLiteral("d"), sql::SqlSignIn::Entra);
    const QString expected = golden("minimal.plentor.json");
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(PlentorProject::ToJson(kPath, target, FillOptions()), expected);
}

TEST(PlentorProjectToJson, FilePathsInsideTheProjectFolderAreRelative)
{
    // The folder of kPath is /home/u/p. The path /home/u/p2/names.csv starts with the same
    // characters but is not inside it: a plain prefix comparison would wrongly shorten it. Paths
    // outside stay absolute instead of climbing with "..", and the folder itself is written as a
    // dot.
    const struct
    {
        QString file;
        QString written;
    } cases[] = {
        {QStringLiteral("/home/u/p/names.csv"), QStringLiteral("names.csv")},
        {QStringLiteral("/home/u/p/data/deep/names.csv"), QStringLiteral("data/deep/names.csv")},
        {QStringLiteral("/home/u/p2/names.csv"), QStringLiteral("/home/u/p2/names.csv")},
        {QStringLiteral("/home/u/names.csv"), QStringLiteral("/home/u/names.csv")},
        {QStringLiteral("/home/u/p"), QStringLiteral(".")},
    };
    for (const auto &c : cases) {
        const ColumnSettings settings = columnOf([&](auto &f) { f.File = c.file; });
        EXPECT_EQ(PlentorProject::ToFile(settings, kPath).file, c.written) << c.file.toStdString();
        // Read back against the same folder, the path is the one that was saved.
        PlentorProjectMap<PlentorProjectColumn> map{{QStringLiteral("C"), PlentorProject::ToFile(settings, kPath)}};
        EXPECT_EQ(PlentorProject::ReadColumns(map, kPath).find(u"C")->File(), c.file);
    }
}

TEST(PlentorProjectWithSuffix, AddsTheProjectSuffixOnce)
{
    // Three outcomes are covered. A name that already ends in .plentor.json, in whatever case,
    // stays as it is; a plain .json ending is replaced, so fill.JSON gives fill.plentor.json;
    // another ending is kept and the suffix follows it, so fill.csv gives fill.csv.plentor.json.
    // An empty name is not refused and gives the bare suffix.
    const struct
    {
        const char16_t *path;
        const char16_t *expected;
    } cases[] = {
        {u"fill", u"fill.plentor.json"},
        {u"/home/u/fill.json", u"/home/u/fill.plentor.json"},
        {u"fill.JSON", u"fill.plentor.json"},
        {u"fill.Plentor.Json", u"fill.Plentor.Json"},
        {u"FILL.PLENTOR.JSON", u"FILL.PLENTOR.JSON"},
        {u"fill.csv", u"fill.csv.plentor.json"},
        {u"fill.js\u017Fon", u"fill.js\u017Fon.plentor.json"},
        {u"", u".plentor.json"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlentorProject::WithSuffix(QString::fromUtf16(c.path)), QString::fromUtf16(c.expected));
}

/// Settings made from a seeded generator: texts with quotes, controls, other scripts and
/// surrogate pairs; decimals of every scale; dates of both kinds that a file keeps exactly.
class SettingsMaker
{
public:
    // The engine's numbers are fixed by the C++ standard, but the way distributions map them to a
    // range is not. A seed therefore repeats the same settings with one standard library, not
    // necessarily with another.
    explicit SettingsMaker(unsigned seed) : m_random(seed) { }

    // Both ends can be drawn, and low must not be above high.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance() { return between(0, 1) == 1; }

    // The limit counts pieces, not UTF-16 units: the emoji adds two units, so a text of 8 pieces
    // can be up to 16 units long. A count of 0 gives an empty text, which callers have to be ready
    // for.
    QString text(int maxLength = 8)
    {
        static const QString pieces[] = {QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral(" "), QStringLiteral("\""),
                                         QStringLiteral("\\"), QStringLiteral("\n"), QStringLiteral("\t"), QString(QChar(1)),
                                         QStringLiteral("é"), QStringLiteral("名"), QStringLiteral("\U0001F600"),
                                         QStringLiteral("\u2028"), QStringLiteral("."), QStringLiteral("'"), QStringLiteral("/")};
        QString result;
        const int length = between(0, maxLength);
        for (int i = 0; i < length; ++i)
            result += pieces[between(0, static_cast<int>(std::size(pieces)) - 1)];
        return result;
    }

    // The index keeps names within one map apart even when case is ignored, because no piece in
    // text() is a digit that could lengthen it. Trimming removes white space at the end of the
    // random part, so a name does not end in a blank.
    QString name(int index)
    {
        const QString trimmed = text(6).trimmed();
        return QStringLiteral("n%1").arg(index) + trimmed;
    }

    core::Decimal decimal()
    {
        // Joining two numbers as text gives 2 to 15 digits. The scale stays below the digit count,
        // so at least one digit stands before the point: 12345 and 67 with scale 3 give 1234.567.
        // Leading zeros can occur, as 0 and 5 with scale 1 give 0.5.
        QString digits = QString::number(between(0, 999999999)) + QString::number(between(0, 999999));
        const int scale = between(0, std::min<int>(static_cast<int>(digits.size()) - 1, 20));
        if (scale > 0)
            digits.insert(digits.size() - scale, QLatin1Char('.'));
        return core::Decimal::Parse((chance() ? QStringLiteral("-") : QString()) + digits);
    }

    core::DateTime dateTime()
    {
        // The ticks are drawn in a statement of their own, before the kind, so the order of the
        // two draws is fixed.
        const std::int64_t ticks = std::uniform_int_distribution<std::int64_t>(0, core::DateTime::MaxTicks)(m_random);
        return core::DateTime(ticks, chance() ? core::DateTimeKind::Utc : core::DateTimeKind::Unspecified);
    }

    // A coin toss decides whether a field is set, so full, sparse and empty columns all can occur.
    // Nothing keeps Min below Max or the null percentage within 0 to 100, so the round trip also
    // takes in settings that would make little sense for a fill.
    ColumnSettings column()
    {
        ColumnSettings::Fields f;
        if (chance())
            f.Generator = QStringLiteral("g") + text().trimmed();
        if (chance())
            f.Min = decimal();
        if (chance())
            f.Max = decimal();
        if (chance())
            f.From = dateTime();
        if (chance())
            f.To = dateTime();
        if (chance()) {
            std::vector<QString> values;
            // The draw happens once, in the loop's initialiser, so a chosen list has one to three
            // texts and is not empty, though a text in it may be.
            for (int i = between(1, 3); i > 0; --i)
                values.push_back(text());
            f.Values = TextList(std::move(values));
        }
        if (chance())
            f.Pattern = text();
        if (chance())
            f.Query = text();
        // Half of the paths lie below the project's folder and half outside, so the relative and
        // the absolute form both go through the round trip.
        if (chance())
            f.File = chance() ? QStringLiteral("/home/u/p/data/f%1.csv").arg(between(0, 9))
                              : QStringLiteral("/elsewhere/f%1.csv").arg(between(0, 9));
        if (chance())
            f.FileColumn = text();
        if (chance())
            f.NullPercent = between(-5, 105);
        return ColumnSettings(std::move(f));
    }

    PlentorProject project()
    {
        // The cast relies on the sign-in kinds being numbered 0 to 2, with 2 the one that takes a
        // user. Renumbering the enum would produce targets whose user does not fit their sign-in.
        const int signIn = between(0, 2);
        // The compiler chooses the order in which constructor arguments are evaluated, and several
        // of these draw random numbers, so another compiler may build a different project from the
        // same seed.
        const sql::SqlTarget target(QStringLiteral("s") + text().trimmed(), QStringLiteral("d") + text().trimmed(),
                                    static_cast<sql::SqlSignIn>(signIn), chance(),
                                    signIn == 2 ? std::optional<QString>(QStringLiteral("u") + text().trimmed()) : std::nullopt);
        std::vector<NameMap<TableSettings>::Entry> tables;
        // Counting down gives the entries different indexes: three tables get names beginning with
        // n3, n2 and n1. A count of 0 leaves the map empty, and the same holds for the columns.
        for (int t = between(0, 3); t > 0; --t) {
            std::vector<NameMap<ColumnSettings>::Entry> columns;
            for (int c = between(0, 4); c > 0; --c)
                columns.emplace_back(name(c), column());
            tables.emplace_back(name(t), TableSettings(TableSettings::Fields{
                                             .Rows = between(0, 1000000), .Columns = NameMap<ColumnSettings>(std::move(columns))}));
        }
        static const QString locales[] = {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("en_GB"), QStringLiteral("ja")};
        FillOptions options(FillOptions::Fields{
            .Tables = NameMap<TableSettings>(std::move(tables)),
            .Seed = std::uniform_int_distribution<qint32>(std::numeric_limits<qint32>::min(),
                                                           std::numeric_limits<qint32>::max())(m_random),
            .Locale = locales[between(0, 3)],
            .EmptyFirst = chance(),
            .FireTriggers = chance(),
            .CheckConstraints = chance()});
        return PlentorProject(kPath, target, std::move(options));
    }

private:
    // A draw advances this state, so one more draw somewhere above changes the settings that come
    // after it.
    std::mt19937 m_random;
};

// Compares the written form, so a number that comes back equal in value but prints differently
// still fails. The assertion on presence comes first, because both values are read once one of
// them is known to be there.
void expectSameDecimal(const std::optional<core::Decimal> &a, const std::optional<core::Decimal> &b)
{
    ASSERT_EQ(a.has_value(), b.has_value());
    if (a) {
        EXPECT_EQ(a->ToString(), b->ToString());
    }
}

// The same ticks with another kind count as a failure, and separate checks show which of the two
// was lost.
void expectSameTime(const std::optional<core::DateTime> &a, const std::optional<core::DateTime> &b)
{
    ASSERT_EQ(a.has_value(), b.has_value());
    if (a) {
        EXPECT_EQ(a->Ticks(), b->Ticks());
        EXPECT_EQ(a->Kind(), b->Kind());
    }
}

void expectSameColumn(const ColumnSettings &a, const ColumnSettings &b)
{
    EXPECT_EQ(a.Generator(), b.Generator());
    expectSameDecimal(a.Min(), b.Min());
    expectSameDecimal(a.Max(), b.Max());
    expectSameTime(a.From(), b.From());
    expectSameTime(a.To(), b.To());
    EXPECT_EQ(a.Values().items(), b.Values().items());
    EXPECT_EQ(a.Pattern(), b.Pattern());
    EXPECT_EQ(a.Query(), b.Query());
    EXPECT_EQ(a.File(), b.File());
    EXPECT_EQ(a.FileColumn(), b.FileColumn());
    EXPECT_EQ(a.NullPercent(), b.NullPercent());
}

TEST(PlentorProjectRoundTrip, ParseOfToJsonGivesBackTheSameSettings)
{
    // One maker serves all 200 rounds, so project 57 depends on the draws of the 57 before it and
    // can not be made alone from the seed.
    SettingsMaker maker(20240531);
    for (int i = 0; i < 200; ++i) {
        // Adds the round to failure messages, including those raised inside the expectSame
        // helpers.
        SCOPED_TRACE(i);
        const PlentorProject original = maker.project();
        const QString text = PlentorProject::ToJson(kPath, original.Target(), original.Options());
        const PlentorProject back = PlentorProject::Parse(text, kPath);
        EXPECT_EQ(back.Target(), original.Target());
        const FillOptions &a = original.Options();
        const FillOptions &b = back.Options();
        EXPECT_EQ(b.Seed(), a.Seed());
        EXPECT_EQ(b.Locale(), a.Locale());
        EXPECT_EQ(b.EmptyFirst(), a.EmptyFirst());
        EXPECT_EQ(b.FireTriggers(), a.FireTriggers());
        EXPECT_EQ(b.CheckConstraints(), a.CheckConstraints());
        // Equal sizes together with a lookup of each original name rule out lost and extra tables.
        // Tables are matched by name, so their order is not checked here, while columns are
        // compared by position.
        ASSERT_EQ(b.Tables().size(), a.Tables().size());
        for (const auto &[name, table] : a.Tables()) {
            const TableSettings *read = b.Tables().find(name);
            ASSERT_NE(read, nullptr) << name.toStdString();
            EXPECT_EQ(read->Rows(), table.Rows());
            // Has to be fatal: the loop below indexes both lists by the same position.
            ASSERT_EQ(read->Columns().size(), table.Columns().size());
            // Columns keep their order.
            for (size_t c = 0; c < table.Columns().size(); ++c) {
                EXPECT_EQ(read->Columns().entries()[c].first, table.Columns().entries()[c].first);
                expectSameColumn(read->Columns().entries()[c].second, table.Columns().entries()[c].second);
            }
        }
        // And the text is stable: writing what was read gives the same text.
        EXPECT_EQ(PlentorProject::ToJson(kPath, back.Target(), back.Options()), text);
    }
}

// Names holding U+FEFF, where a string or a stretch after an escape begins, come back exactly
// from the text and again after ToJson and Parse (the file keeps U+FEFF as a raw character).
TEST(PlentorProjectRoundTrip, NamesKeepAByteOrderMarkWhereverItStands)
{
    // The first member holds JSON escapes in a raw string, so the parser sees a backslash and
    // uFEFF, not the character itself. The second is the name expected after decoding.
    const struct
    {
        const char *escaped;
        QString name;
    } cases[] = {
        {R"(\uFEFFA)", QStringLiteral("\uFEFFA")},
        {R"(A\u007F\uFEFF)", QStringLiteral("A\u007F\uFEFF")},
        {R"(A\"\uFEFFB)", QStringLiteral("A\"\uFEFFB")},
        {R"(\uFEFF\uFEFF)", QStringLiteral("\uFEFF\uFEFF")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.escaped);
        // The escaped name is set between the quotes of a column key, and the five braces at the
        // end close the column, columns, the table, tables and the root.
        const QString text = QStringLiteral(R"({"target":{"server":"s","database":"d"},"tables":{"dbo.T":{"columns":{")")
                             + QString::fromLatin1(c.escaped) + QStringLiteral(R"(":{"file":"/x.csv"}}}}})");
        const PlentorProject read = PlentorProject::Parse(text, kPath);
        const TableSettings *table = read.Options().Tables().find(QStringLiteral("dbo.T"));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->Columns().size(), 1u);
        EXPECT_EQ(table->Columns().entries()[0].first, c.name);
        // The text now holds U+FEFF as a raw character, so the second parse takes a different
        // route through the reader than the first, which met it as an escape.
        const QString written = PlentorProject::ToJson(kPath, read.Target(), read.Options());
        const PlentorProject back = PlentorProject::Parse(written, kPath);
        ASSERT_EQ(back.Options().Tables().find(QStringLiteral("dbo.T"))->Columns().size(), 1u);
        EXPECT_EQ(back.Options().Tables().find(QStringLiteral("dbo.T"))->Columns().entries()[0].first, c.name);
        EXPECT_EQ(PlentorProject::ToJson(kPath, back.Target(), back.Options()), written);
    }
}

} // namespace

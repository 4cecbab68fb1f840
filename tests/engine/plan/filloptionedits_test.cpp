/*
 * Tests the edits that turn typed numbers and choices into new fill options. Seed, Rows and
 * NullPercent bring a typed decimal to a whole number within range, each with its own rounding or
 * limit. WithTable, WithColumn and the edits of a single option take a set of options and return a
 * changed copy, so several results can be built from one start and compared with it. Table and
 * column names are matched ignoring case, which the tests check by changing the spelling between
 * calls.
 */
#include "engine/plan/filloptionedits.h"

#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using core::Decimal;
using engine::ColumnSettings;
using engine::FillOptionEdits;
using engine::FillOptions;
using engine::NameMap;
using engine::TableSettings;

namespace {

// Sets nothing but the one table and its rows, so every other option keeps its default. The last
// test relies on that when it checks the start.
FillOptions withTable(const QString &name, qint32 rows)
{
    FillOptions::Fields fields;
    fields.Tables = NameMap<TableSettings>({{name, TableSettings(TableSettings::Fields{.Rows = rows})}});
    return FillOptions(fields);
}

ColumnSettings generator(const QString &name)
{
    ColumnSettings::Fields column;
    column.Generator = name;
    return ColumnSettings(column);
}

struct WholeCase
{
    const char *typed;
    qint32 seed;
    qint32 rows;
    qint32 percent;
};

// Seeds and null shares send a tie to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while
// rows cut the fraction and give 2 and 3. Negative input becomes 0, shares stop at 100, and the
// other two stop at 2147483647, the largest qint32. The value 2147483647.9 would round to one more
// than that, so the limit has to apply before the number is narrowed.
TEST(FillOptionEditsTest, SeedsAndSharesRoundHalfToEvenAndRowsDropTheFraction)
{
    const WholeCase cases[] = {
        {"0", 0, 0, 0},
        {"2.5", 2, 2, 2},
        {"3.5", 4, 3, 4},
        {"7.9", 8, 7, 8},
        {"-0.4", 0, 0, 0},
        {"-12", 0, 0, 0},
        {"99.5", 100, 99, 100},
        {"100.4", 100, 100, 100},
        {"2147483646.5", 2147483646, 2147483646, 100},
        {"2147483647.9", 2147483647, 2147483647, 100},
        {"99999999999", 2147483647, 2147483647, 100},
    };
    for (const WholeCase &c : cases) {
        const Decimal typed = Decimal::Parse(QString::fromLatin1(c.typed));
        EXPECT_EQ(FillOptionEdits::Seed(typed), c.seed) << c.typed;
        EXPECT_EQ(FillOptionEdits::Rows(typed), c.rows) << c.typed;
        EXPECT_EQ(FillOptionEdits::NullPercent(typed), c.percent) << c.typed;
    }
    // An empty seed box saves the first seed.
    EXPECT_EQ(FillOptionEdits::Seed(std::nullopt), 1);
}

// The last argument of WithTable decides whether the table's column settings are dropped, and a
// missing row count removes the table altogether.
TEST(FillOptionEditsTest, RowsKeepTheColumnSettingsUnlessReset)
{
    const FillOptions start = withTable(QStringLiteral("dbo.T"), 5);
    // The table is found ignoring case, and the column kept under the name it was given.
    const FillOptions withColumn = FillOptionEdits::WithColumn(start, QStringLiteral("DBO.t"), QStringLiteral("Mail"),
                                                               generator(QStringLiteral("email")));
    // find gives a null pointer for an unknown table, so this must hold before the lines below
    // follow it.
    ASSERT_NE(withColumn.Tables().find(u"dbo.T"), nullptr);
    EXPECT_EQ(withColumn.Tables().find(u"dbo.T")->Columns().size(), size_t(1));
    EXPECT_EQ(withColumn.Tables().find(u"dbo.T")->Columns().find(u"mail")->Generator(),
              std::optional<QString>(QStringLiteral("email")));

    // Negative rows become 0; the columns stay.
    const FillOptions kept = FillOptionEdits::WithTable(withColumn, QStringLiteral("dbo.t"), -3, false);
    // One table, not two: "dbo.t" changed the entry stored as "dbo.T" instead of adding another
    // beside it.
    EXPECT_EQ(kept.Tables().size(), size_t(1));
    EXPECT_EQ(kept.Tables().find(u"dbo.T")->Rows(), 0);
    EXPECT_EQ(kept.Tables().find(u"dbo.T")->Columns().size(), size_t(1));

    const FillOptions reset = FillOptionEdits::WithTable(withColumn, QStringLiteral("dbo.T"), 9, true);
    EXPECT_EQ(reset.Tables().find(u"dbo.T")->Rows(), 9);
    EXPECT_TRUE(reset.Tables().find(u"dbo.T")->Columns().empty());

    // No rows: the table goes, settings and all.
    EXPECT_TRUE(FillOptionEdits::WithTable(withColumn, QStringLiteral("dbo.T"), std::nullopt, false).Tables().empty());
    // A new table starts from the default settings with the rows given.
    const FillOptions added = FillOptionEdits::WithTable(start, QStringLiteral("dbo.New"), 40, false);
    // The table that was there stays, so the new one makes two.
    EXPECT_EQ(added.Tables().size(), size_t(2));
    EXPECT_EQ(added.Tables().find(u"dbo.New")->Rows(), 40);
    EXPECT_TRUE(added.Tables().find(u"dbo.New")->Columns().empty());
    // The edits make new settings and leave the old ones as they were.
    EXPECT_EQ(start.Tables().find(u"dbo.T")->Rows(), 5);
    EXPECT_TRUE(start.Tables().find(u"dbo.T")->Columns().empty());
}

// Column settings live inside a table's settings, so WithColumn changes nothing when the table has
// none. An empty choice removes the column's entry and leaves the table and its row count alone.
TEST(FillOptionEditsTest, ColumnSettingsOnlyOnATableWithSettings)
{
    const FillOptions start = withTable(QStringLiteral("dbo.T"), 5);
    // A column of a table without settings is dropped: the settings stay as they were.
    EXPECT_EQ(FillOptionEdits::WithColumn(start, QStringLiteral("dbo.Other"), QStringLiteral("A"),
                                          generator(QStringLiteral("email"))),
              start);
    // Nothing removes the column's settings, found ignoring case; the table stays.
    const FillOptions withColumn = FillOptionEdits::WithColumn(start, QStringLiteral("dbo.T"), QStringLiteral("Mail"),
                                                               generator(QStringLiteral("email")));
    const FillOptions removed
        = FillOptionEdits::WithColumn(withColumn, QStringLiteral("dbo.T"), QStringLiteral("MAIL"), std::nullopt);
    ASSERT_NE(removed.Tables().find(u"dbo.T"), nullptr);
    EXPECT_TRUE(removed.Tables().find(u"dbo.T")->Columns().empty());
    EXPECT_EQ(removed.Tables().find(u"dbo.T")->Rows(), 5);
    // A second choice for the same column replaces the first.
    const FillOptions replaced = FillOptionEdits::WithColumn(withColumn, QStringLiteral("dbo.T"), QStringLiteral("mail"),
                                                             generator(QStringLiteral("name")));
    // Still one entry, although the second choice spelled the column "mail" and the first "Mail".
    EXPECT_EQ(replaced.Tables().find(u"dbo.T")->Columns().size(), size_t(1));
    EXPECT_EQ(replaced.Tables().find(u"dbo.T")->Columns().find(u"Mail")->Generator(),
              std::optional<QString>(QStringLiteral("name")));
}

// Each edit is checked twice: the field has the new value, and the whole result equals the start
// with just that field set. The second check is the one that would catch an edit that also touched
// another option.
TEST(FillOptionEditsTest, EachOptionEditChangesItsOwnFieldOnly)
{
    const FillOptions start = withTable(QStringLiteral("dbo.T"), 5);
    const FillOptions seeded = FillOptionEdits::WithSeed(start, 77);
    EXPECT_EQ(seeded.Seed(), 77);
    EXPECT_EQ(seeded, start.with([](FillOptions::Fields &f) { f.Seed = 77; }));
    const FillOptions german = FillOptionEdits::WithLocale(start, QStringLiteral("de"));
    EXPECT_EQ(german.Locale(), QStringLiteral("de"));
    EXPECT_EQ(german, start.with([](FillOptions::Fields &f) { f.Locale = QStringLiteral("de"); }));
    const FillOptions emptied = FillOptionEdits::WithEmptyFirst(start, true);
    EXPECT_TRUE(emptied.EmptyFirst());
    EXPECT_EQ(emptied, start.with([](FillOptions::Fields &f) { f.EmptyFirst = true; }));
    const FillOptions triggers = FillOptionEdits::WithFireTriggers(start, true);
    EXPECT_TRUE(triggers.FireTriggers());
    EXPECT_EQ(triggers, start.with([](FillOptions::Fields &f) { f.FireTriggers = true; }));
    // Set to false because checking is on by default; passing true would give options equal to the
    // start and prove nothing.
    const FillOptions unchecked = FillOptionEdits::WithCheckConstraints(start, false);
    EXPECT_FALSE(unchecked.CheckConstraints());
    EXPECT_EQ(unchecked, start.with([](FillOptions::Fields &f) { f.CheckConstraints = false; }));
    // The start is as it was.
    EXPECT_EQ(start.Seed(), 1);
    // These values are the defaults of FillOptions, since withTable sets just the tables, so
    // changing a default also fails here.
    EXPECT_EQ(start.Locale(), QStringLiteral("en"));
    EXPECT_FALSE(start.EmptyFirst());
    EXPECT_FALSE(start.FireTriggers());
    EXPECT_TRUE(start.CheckConstraints());
}

} // namespace

/*
 * Checks the records that hold the settings of a fill: their defaults, how they compare, and their
 * text form, along with the name map that keys settings by table or column. Records and maps are
 * not changed in place here; with and without return changed copies. That is why the tests look at
 * both the copy and the original.
 */
#include "engine/plan/fillsettings.h"

#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using engine::ColumnSettings;
using engine::FillOptions;
using engine::NameMap;
using engine::TableSettings;
using engine::TextList;
using engine::ValueRule;

namespace {

TEST(FillSettingsTest, DefaultsAreTheAgreedOnes)
{
    const FillOptions options;
    EXPECT_TRUE(options.Tables().empty());
    EXPECT_EQ(options.Seed(), 1);
    EXPECT_EQ(options.Locale(), QStringLiteral("en"));
    EXPECT_FALSE(options.EmptyFirst());
    EXPECT_FALSE(options.FireTriggers());
    EXPECT_TRUE(options.CheckConstraints());

    const TableSettings table;
    EXPECT_EQ(table.Rows(), 1000);
    EXPECT_TRUE(table.Columns().empty());

    const ColumnSettings column;
    EXPECT_FALSE(column.Generator());
    EXPECT_FALSE(column.Min());
    EXPECT_FALSE(column.NullPercent());
    EXPECT_TRUE(column.Values().empty());

    const ValueRule rule;
    // The rule starts with a share of 0, while the column settings above start with no share at
    // all. Unset and 0 are different there.
    EXPECT_EQ(rule.NullPercent(), 0);
    EXPECT_FALSE(rule.Unique());
    EXPECT_FALSE(rule.Pattern());
}

// Collections compare by the object they hold: equal lists in two objects differ, one shared
// object is equal. Once per kind of collection field.
TEST(FillSettingsTest, CollectionsCompareByIdentity)
{
    const TextList one({QStringLiteral("a"), QStringLiteral("b")});
    const TextList other({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_NE(ColumnSettings({.Values = one}), ColumnSettings({.Values = other}));
    EXPECT_EQ(ColumnSettings({.Values = one}), ColumnSettings({.Values = one}));
    // Equal records must give equal hashes, or a hash container could miss one that it holds.
    EXPECT_EQ(qHash(ColumnSettings({.Values = one})), qHash(ColumnSettings({.Values = one})));
    EXPECT_NE(ValueRule({.Values = one}), ValueRule({.Values = other}));

    // Two default records each make their own empty map.
    EXPECT_NE(TableSettings(), TableSettings());
    // One map is shared by the records below, because each default map would differ by itself and
    // hide whether Rows matters.
    const NameMap<ColumnSettings> columns{{QStringLiteral("Name"), ColumnSettings()}};
    EXPECT_EQ(TableSettings({.Columns = columns}), TableSettings({.Columns = columns}));
    EXPECT_NE(TableSettings({.Rows = 5, .Columns = columns}), TableSettings({.Columns = columns}));
    const FillOptions options;
    // A copy that changes nothing keeps the same collection objects, so it equals the original.
    EXPECT_EQ(options, options.with([](FillOptions::Fields &) { }));
    EXPECT_NE(options, options.with([](FillOptions::Fields &f) { f.Seed = 2; }));
}

TEST(FillSettingsTest, NameMapKeepsTheFirstSpellingAndPlaceIgnoringCase)
{
    // The third name matches the first when case is ignored, so it replaces the value 1 with 3 but
    // keeps the first spelling and place. Two entries remain.
    const NameMap<int> map{{QStringLiteral("dbo.Orders"), 1},
                           {QStringLiteral("dbo.a_b"), 2},
                           {QStringLiteral("DBO.ORDERS"), 3}};
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.entries()[0].first, QStringLiteral("dbo.Orders"));
    EXPECT_EQ(map.entries()[0].second, 3);
    EXPECT_EQ(map.entries()[1].first, QStringLiteral("dbo.a_b"));
    ASSERT_NE(map.find(u"Dbo.oRdErS"), nullptr);
    EXPECT_EQ(*map.find(u"Dbo.oRdErS"), 3);
    // Only case is ignored; the underscore still counts.
    EXPECT_EQ(map.find(u"dbo.ab"), nullptr);

    // A known name keeps its place and spelling and takes the new value, while a new name goes to
    // the end.
    const NameMap<int> changed = map.with(QStringLiteral("DBO.A_B"), 7).with(QStringLiteral("x.y"), 8);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(*map.find(u"dbo.a_b"), 2) << "the original stays as it was";
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed.entries()[1].first, QStringLiteral("dbo.a_b"));
    EXPECT_EQ(changed.entries()[1].second, 7);
    EXPECT_EQ(changed.entries()[2].first, QStringLiteral("x.y"));
    EXPECT_NE(changed, map);

    // Removing the first entry moves the others up without changing their order.
    const NameMap<int> smaller = changed.without(u"DBO.orders");
    ASSERT_EQ(smaller.size(), 2u);
    EXPECT_EQ(smaller.entries()[0].first, QStringLiteral("dbo.a_b"));
    EXPECT_FALSE(smaller.contains(u"dbo.Orders"));
    EXPECT_TRUE(smaller.contains(u"X.Y"));
}

TEST(FillSettingsTest, TextForm)
{
    const ColumnSettings column({.Generator = QStringLiteral("email"),
                                 .Min = core::Decimal::Parse(u"1.50"),
                                 .From = core::DateTime(2024, 2, 29),
                                 .Values = TextList({QStringLiteral("a")}),
                                 .NullPercent = 0});
    // An unset field prints nothing after its equals sign, while a share of 0 prints 0, so the two
    // can be told apart. The number keeps its trailing zero, and a list shows only its count.
    EXPECT_EQ(column.toString(),
              QStringLiteral("ColumnSettings { Generator = email, Min = 1.50, Max = , "
                             "From = 2024-02-29T00:00:00.0000000, To = , Values = [1 items], "
                             "Pattern = , Query = , File = , FileColumn = , NullPercent = 0 }"));
    EXPECT_EQ(FillOptions().toString(),
              QStringLiteral("FillOptions { Tables = [0 items], Seed = 1, Locale = en, EmptyFirst = False, "
                             "FireTriggers = False, CheckConstraints = True }"));
}

} // namespace

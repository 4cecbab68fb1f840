/*
 * Checks the plan records on hand-built values, with no planner or schema behind them: when a plan
 * can be filled, how a table is looked up by name, which columns are written, and how records
 * compare and print. Small helpers build tables, columns and table fills, and the tests either put
 * them in a plan or ask them directly. Copies of a plan share one table list, so lookups can be
 * compared by pointer.
 */
#include "engine/plan/fillplan.h"

#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using engine::ColumnFill;
using engine::ColumnRole;
using engine::FillPlan;
using engine::LeftOutTable;
using engine::TableFill;
using engine::TextList;

namespace {

sql::TableInfo table(const char *schema, const char *name)
{
    return sql::TableInfo({.Schema = QString::fromLatin1(schema), .Name = QString::fromLatin1(name)});
}

ColumnFill column(const char *name, ColumnRole role)
{
    // The type is int for each column, so apart from the name the role is the one thing that can
    // change a result.
    return ColumnFill({.Column = sql::ColumnInfo({.Name = QString::fromLatin1(name), .Type = QStringLiteral("int")}),
                       .Type = engine::FillType::Parse(u"int"),
                       .Role = role});
}

TableFill tableFill(const char *schema, const char *name, std::vector<ColumnFill> columns = {})
{
    return TableFill({.Table = table(schema, name), .Columns = core::RecordList<ColumnFill>(std::move(columns))});
}

TEST(FillPlanTest, CanFillNeedsTablesAndNoProblem)
{
    const core::RecordList<TableFill> tables({tableFill("dbo", "Orders")});
    EXPECT_TRUE(FillPlan({.Tables = tables}).CanFill());
    EXPECT_FALSE(FillPlan({.Tables = tables, .Problems = TextList({QStringLiteral("No.")})}).CanFill());
    // A plan that only left tables out has no problems, but it has nothing to fill either, so the
    // answer is still false.
    EXPECT_FALSE(FillPlan({.LeftOut = core::RecordList<LeftOutTable>(
                               {LeftOutTable({.Table = QStringLiteral("dbo.X"), .Why = QStringLiteral("Gone.")})})})
                     .CanFill());
    EXPECT_FALSE(FillPlan().CanFill());
}

TEST(FillPlanTest, FindIgnoresCaseAndTakesTheFirst)
{
    const FillPlan plan({.Tables = core::RecordList<TableFill>(
                             {tableFill("sales.eu", "Orders"), tableFill("dbo", "T"), tableFill("dbo", "t")})});
    // The schema name holds a dot itself, so the lookup can not split the text at the first dot;
    // it has to match the full name.
    const TableFill *found = plan.Find(u"SALES.EU.ORDERS");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &plan.Tables()[0]);
    // Both dbo.T and dbo.t match when case is ignored. The earlier one wins, even though the later
    // one is spelled exactly as asked.
    EXPECT_EQ(plan.Find(u"dbo.t"), &plan.Tables()[1]);
    EXPECT_EQ(plan.Find(u"dbo.Order"), nullptr);
    const FillPlan copy = plan;
    EXPECT_EQ(copy, plan);
    EXPECT_EQ(copy.Find(u"dbo.T"), plan.Find(u"dbo.T")) << "copies share the tables";
}

TEST(FillPlanTest, WrittenColumnsAndIdentity)
{
    const TableFill fill = tableFill("dbo", "T",
                                     {column("Id", ColumnRole::Identity), column("Made", ColumnRole::Default),
                                      column("Total", ColumnRole::Server), column("Note", ColumnRole::Empty),
                                      column("Parent", ColumnRole::ForeignKey), column("Name", ColumnRole::Value)});
    std::vector<QString> names;
    for (const ColumnFill &c : fill.Written())
        names.push_back(c.Name());
    // Default and Server columns drop out and the others keep their order. Empty counts as
    // written, so Note stays in the list.
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Id"), QStringLiteral("Note"), QStringLiteral("Parent"),
                                           QStringLiteral("Name")}));
    EXPECT_TRUE(fill.HasIdentity());
    EXPECT_EQ(fill.FullName(), QStringLiteral("dbo.T"));

    const TableFill quiet = tableFill("dbo", "Q", {column("A", ColumnRole::Default), column("B", ColumnRole::Server)});
    EXPECT_TRUE(quiet.Written().empty());
    EXPECT_FALSE(quiet.HasIdentity());
    const TableFill plain = tableFill("dbo", "P", {column("A", ColumnRole::Empty)});
    EXPECT_EQ(plain.Written().size(), 1u);
    EXPECT_FALSE(plain.HasIdentity());
}

TEST(FillPlanTest, RecordsCompareListsByIdentity)
{
    const TextList columns({QStringLiteral("A")});
    // One list serves as both Columns and ParentColumns. Two keys made from the same list object
    // are equal, while a new list with the same text makes them differ.
    const auto key = [](TextList list) {
        return engine::KeyFill({.Name = QStringLiteral("FK"), .Columns = list, .Parent = QStringLiteral("sales.eu.P"),
                                .ParentSchema = QStringLiteral("sales.eu"), .ParentName = QStringLiteral("P"),
                                .ParentColumns = list});
    };
    EXPECT_EQ(key(columns), key(columns));
    EXPECT_NE(key(columns), key(TextList({QStringLiteral("A")})));
    EXPECT_EQ(engine::OrderFill({.Name = QStringLiteral("CK"), .Lower = QStringLiteral("A"),
                                 .Upper = QStringLiteral("B"), .Strict = true})
                  .toString(),
              QStringLiteral("OrderFill { Name = CK, Lower = A, Upper = B, Strict = True }"));
    // The first 50 characters end just after the word Type, so the check does not depend on how
    // the rest of the nested column prints.
    EXPECT_EQ(column("Id", ColumnRole::Identity).toString().left(50),
              QStringLiteral("ColumnFill { Column = ColumnInfo { Name = Id, Type"));
    // Name and IsWritten are printed after the stored fields, and an empty Why leaves nothing
    // between the equals sign and the comma.
    EXPECT_TRUE(column("Id", ColumnRole::Identity).toString().endsWith(
        QStringLiteral("Why = , Chosen = False, Name = Id, IsWritten = True }")));
}

} // namespace

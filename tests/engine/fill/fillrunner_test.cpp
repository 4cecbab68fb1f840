// The fill runner's pure parts: the sentence a SQL Server error becomes, the load options of a
// table, and the quoted table name.

#include "engine/fill/fillrunner.h"

#include "sql/tds/error.h"
#include "tests/engine/plan/planbuilders.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;

namespace {

// Builds an error as the server would send it, one message per pair in the given order. The number
// decides whether Explain adds its permission hint; the severity is the same throughout.
tds::TdsError serverError(std::initializer_list<std::pair<qint32, const char *>> errors)
{
    QList<tds::ServerMessage> messages;
    for (const auto &[number, text] : errors)
    {
        tds::ServerMessage message;
        message.number = number;
        message.severity = 16;
        message.message = QString::fromUtf8(text);
        messages.push_back(message);
    }
    return tds::TdsError(messages);
}

// The two tables share a name and differ only in the column's role, so any difference in a
// sentence or in the load options comes from the identity column.
TableFill identityTable() { return table("dbo", "Orders", {column("Id", "int", ColumnRole::Identity)}); }
TableFill plainTable() { return table("dbo", "Orders", {column("Id", "int")}); }

} // namespace

// The message texts are joined by line breaks, duplicate key values are cut out, the ends are
// trimmed, and the result is set between an opening that names the table and the closing sentence.
TEST(FillRunner, ExplainMakesOneSentence)
{
    const TableFill withIdentity = identityTable();
    const TableFill without = plainTable();
    struct Case
    {
        const char *what;
        tds::TdsError error;
        // Null when the failure belongs to no table; the sentence then opens with "The fill
        // failed" and never carries the permission hint.
        const TableFill *table;
        const char *sentence;
    };
    // Cutting takes the value sentence and its full stop but leaves the spaces around it, so "X
    // ... (1). Y ... (2) Z" becomes "X  Y  Z" with doubled spaces. A greedy match would run from
    // the first bracket to the last and lose the Y. The hint needs both an identity column and one
    // of the numbers 1088, 4834 or 7416: 547 on the same table gets none.
    const std::vector<Case> cases = {
        {"duplicate value cut",
         serverError({{2627, "Violation of PRIMARY KEY constraint 'PK_O'. Cannot insert duplicate key in object "
                             "'dbo.Orders'. The duplicate key value is (7, Ann)."}}),
         &without,
         "Filling dbo.Orders failed: Violation of PRIMARY KEY constraint 'PK_O'. Cannot insert duplicate key in "
         "object 'dbo.Orders'. Nothing was changed."},
        {"duplicate value across lines, two errors joined",
         serverError({{2601, "Cannot insert duplicate key row. The duplicate key value is (a\nb)"},
                      {3621, "The statement has been terminated."}}),
         &without,
         "Filling dbo.Orders failed: Cannot insert duplicate key row. \nThe statement has been terminated. Nothing was "
         "changed."},
        {"two duplicate values, lazy match", serverError({{2627, "X The duplicate key value is (1). Y The duplicate key value is (2) Z"}}),
         nullptr, "The fill failed: X  Y  Z Nothing was changed."},
        {"trimmed", serverError({{50000, "  \n Deadlock. \t\n"}}), nullptr, "The fill failed: Deadlock. Nothing was changed."},
        {"1088 on identity", serverError({{1088, "Cannot find the object."}}), &withIdentity,
         "Filling dbo.Orders failed: Cannot find the object. Plentor numbers identity columns itself, which needs ALTER "
         "permission on the table. Nothing was changed."},
        {"4834 on identity", serverError({{4834, "You do not have permission to use bulk load."}}), &withIdentity,
         "Filling dbo.Orders failed: You do not have permission to use bulk load. Plentor numbers identity columns "
         "itself, which needs ALTER permission on the table. Nothing was changed."},
        {"7416 on identity", serverError({{7416, "Access denied."}}), &withIdentity,
         "Filling dbo.Orders failed: Access denied. Plentor numbers identity columns itself, which needs ALTER "
         "permission on the table. Nothing was changed."},
        {"4834 without identity", serverError({{4834, "No bulk load."}}), &without,
         "Filling dbo.Orders failed: No bulk load. Nothing was changed."},
        {"4834 without a table", serverError({{4834, "No bulk load."}}), nullptr,
         "The fill failed: No bulk load. Nothing was changed."},
        {"other number on identity", serverError({{547, "The INSERT conflicted."}}), &withIdentity,
         "Filling dbo.Orders failed: The INSERT conflicted. Nothing was changed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FillRunner::Explain(c.error, c.table), QString::fromUtf8(c.sentence));
    }
}

// The value may contain line breaks, so the expression has to match across them.
TEST(FillRunner, DuplicateValueIsCaseSensitiveAndSpansLines)
{
    const QRegularExpression &expression = FillRunner::DuplicateValue();
    EXPECT_TRUE(expression.match(u"The duplicate key value is (x\r\ny)."_qs).hasMatch());
    // The opening up to the bracket is 28 characters, x, CR, LF and y make 32, and the closing
    // bracket and full stop make 34, so " Rest" stays outside the match.
    EXPECT_EQ(expression.match(u"The duplicate key value is (x\r\ny). Rest"_qs).capturedLength(), 34);
    EXPECT_FALSE(expression.match(u"the duplicate key value is (x)"_qs).hasMatch());
    // Without brackets there is no telling where the value ends, so nothing matches.
    EXPECT_FALSE(expression.match(u"The duplicate key value is x"_qs).hasMatch());
}

// Keeping identity values follows the table, while checks and triggers follow the fill options;
// the mixed cases show that none of the three leaks into another.
TEST(FillRunner, ChoicesDropWhatDoesNotApply)
{
    struct Case
    {
        bool identity;
        bool checkConstraints;
        bool fireTriggers;
    };
    for (const Case c : {Case{true, true, true}, Case{false, true, true}, Case{true, false, false}, Case{false, false, false},
                         Case{false, true, false}, Case{true, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.identity << c.checkConstraints << c.fireTriggers);
        const TableFill t = c.identity ? identityTable() : plainTable();
        const tds::BulkCopyOptions o =
            FillRunner::Choices(t, FillOptions({.FireTriggers = c.fireTriggers, .CheckConstraints = c.checkConstraints}));
        EXPECT_EQ(o.keepIdentity, c.identity);
        EXPECT_EQ(o.checkConstraints, c.checkConstraints);
        // Holds whatever the options say: a NULL in the rows has to arrive as NULL and not be
        // replaced by the column's default.
        EXPECT_TRUE(o.keepNulls);
        EXPECT_EQ(o.fireTriggers, c.fireTriggers);
        EXPECT_EQ(o.batchSize, 10000);
    }
}

// A closing bracket inside a name is doubled, or it would end the quoted name early. The dot in
// the schema stays inside its brackets, so sales.eu remains one part and is not read as two.
TEST(FillRunner, NameQuotesBothParts)
{
    EXPECT_EQ(FillRunner::Name(table("sales.eu", "Odd]Name", {}).Table()), u"[sales.eu].[Odd]]Name]"_qs);
    EXPECT_EQ(FillRunner::Name(table("dbo", "T", {}).Table()), u"[dbo].[T]"_qs);
}

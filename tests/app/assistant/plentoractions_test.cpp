// The parts of the fill actions that read no fill editor: the action table, reading a call's
// arguments, counts and the cut of long answers.

#include "app/assistant/plentoractions.h"

#include "assistant/systemprompt.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vintrell;
using namespace vintrell::app;
using Json = PlentorActions::Json;

namespace {

// Decodes UTF-8, so expected texts outside ASCII, such as "Zoë ✓", arrive as the characters meant.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(PlentorActionsTable, SixActionsInOrderOnlyTheFillChanges)
{
    // Binding a reference to the pointed-to table relies on that table outliving the pointer
    // returned here, which the sharing checked below provides.
    const auto &table = *PlentorActions::Table();
    // Asserted, not just expected: the loop indexes `names` by the table's size, so a seventh
    // action would read past its end, and `table[5]` below needs all six.
    ASSERT_EQ(table.size(), 6u);
    const char *names[] = {"list_tables", "show_table", "set_rows", "preview_table", "fill_database", "select_table"};
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].Name(), u(names[i]));
        EXPECT_EQ(table[i].Changes(), table[i].Name() == u"fill_database");
        // Compact JSON schema text: reading and writing it again gives the same text.
        const Json schema = Json::parse(table[i].Parameters().toStdString());
        // The round trip only holds when the text has no spare spaces and `Json` keeps keys in
        // written order; sorting them would move "type" behind "properties".
        EXPECT_EQ(QString::fromStdString(schema.dump()), table[i].Parameters());
        EXPECT_EQ(schema["type"], "object");
        EXPECT_TRUE(table[i].Description().endsWith(u".")) << table[i].Name().toStdString();
    }
    // The last action and the fourth take the same arguments, so their schema texts must be
    // changed together.
    EXPECT_EQ(table[5].Parameters(), table[3].Parameters());
    EXPECT_EQ(table[2].Parameters(),
              u(R"({"type":"object","properties":{"table":{"type":"string","description":"The table, schema qualified."},"rows":{"type":"integer","description":"The rows to add, or 0 to clear the table."}},"required":["table","rows"]})"));
    // Made once and shared.
    EXPECT_EQ(PlentorActions::Table().get(), PlentorActions::Table().get());
    // The actions offered are the shared table itself, not a copy, so comparing the pointers is
    // enough.
    EXPECT_EQ(PlentorActions::Create({}).Offered().get(), PlentorActions::Table().get());
}

// The system text is fixed, and tells the model what each action is for: an action added to the
// table needs its sentence there too.
TEST(PlentorActionsTable, TheSystemTextNamesEveryAction)
{
    for (const assistant::AssistantAction &action : *PlentorActions::Table())
        EXPECT_TRUE(assistant::SystemPrompt().contains(action.Name())) << action.Name().toStdString();
}

struct ArgumentsCase
{
    const char *text;
    const char *expected; // the object read, as compact JSON
};

class PlentorActionsArguments : public ::testing::TestWithParam<ArgumentsCase>
{
};

TEST_P(PlentorActionsArguments, ReadsAnObjectOrCountsAsEmpty)
{
    // Compared as text rather than as objects, so the order of the keys counts too: "b" before "a"
    // has to stay that way.
    EXPECT_EQ(PlentorActions::Arguments(u(GetParam().text)).dump(), GetParam().expected);
}

// Blank text and valid JSON of another kind (list, string, null, number) both count as no
// arguments. Blanks around an object do no harm.
INSTANTIATE_TEST_SUITE_P(Cases, PlentorActionsArguments,
                         ::testing::Values(ArgumentsCase{"", "{}"}, ArgumentsCase{" \n\t ", "{}"},
                                           ArgumentsCase{"[1,2]", "{}"}, ArgumentsCase{"\"dbo.A\"", "{}"},
                                           ArgumentsCase{"null", "{}"}, ArgumentsCase{"42", "{}"},
                                           ArgumentsCase{R"( {"name":"dbo.A"} )", R"({"name":"dbo.A"})"},
                                           ArgumentsCase{R"({"b":1,"a":2})", R"({"b":1,"a":2})"}));

// Malformed text throws instead of counting as empty, so a caller has to handle `parse_error`. A
// plain TEST can share the fixture's name because the parameterized suite is registered as
// "Cases/PlentorActionsArguments".
TEST(PlentorActionsArguments, TextThatIsNotStrictJsonFails)
{
    // In turn: an unclosed object, a trailing comma, a comment, single quotes, a bare word, and
    // text after a complete object.
    for (const char *text : {"{", R"({"a":1,})", R"({/* note */ "a":1})", "{'a':1}", "dbo.A", R"({"a":1} x)"})
        EXPECT_THROW(PlentorActions::Arguments(u(text)), Json::parse_error) << text;
}

// One arguments object and what its "rows" should read as; `nullopt` stands for no usable number.
struct NumberCase
{
    const char *arguments;
    std::optional<qint32> expected;
};

class PlentorActionsNumber : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(PlentorActionsNumber, ReadsA32BitInteger)
{
    EXPECT_EQ(PlentorActions::Number(Json::parse(GetParam().arguments), "rows"), GetParam().expected)
        << GetParam().arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlentorActionsNumber,
    ::testing::Values(NumberCase{R"({"rows":500})", 500}, NumberCase{R"({"rows":0})", 0}, NumberCase{R"({"rows":-1})", -1},
                      NumberCase{R"({"rows":"500"})", 500}, NumberCase{R"({"rows":" \t+500\r\n"})", 500},
                      NumberCase{R"({"rows":"-7"})", -7}, NumberCase{R"({"rows":2147483647})", 2147483647},
                      NumberCase{R"({"rows":"-2147483648"})", std::numeric_limits<qint32>::min()},
                      NumberCase{R"({"rows":2147483648})", std::nullopt},
                      NumberCase{R"({"rows":-2147483649})", std::nullopt},
                      NumberCase{R"({"rows":"2147483648"})", std::nullopt},
                      NumberCase{R"({"rows":18446744073709551615})", std::nullopt},
                      NumberCase{R"({"rows":2.5})", std::nullopt}, NumberCase{R"({"rows":500.0})", std::nullopt},
                      NumberCase{R"({"rows":1e3})", std::nullopt}, NumberCase{R"({"rows":"2.5"})", std::nullopt},
                      NumberCase{R"({"rows":"1,000"})", std::nullopt}, NumberCase{R"({"rows":"5 00"})", std::nullopt},
                      NumberCase{R"({"rows":"+"})", std::nullopt}, NumberCase{R"({"rows":""})", std::nullopt},
                      NumberCase{R"({"rows":"\u00a0500\u2003"})", 500}, NumberCase{R"({"rows":"\u0665"})", std::nullopt},
                      NumberCase{R"({"rows":true})", std::nullopt}, NumberCase{R"({"rows":null})", std::nullopt},
                      NumberCase{R"({"rows":[5]})", std::nullopt}, NumberCase{R"({"Rows":5})", std::nullopt},
                      NumberCase{R"({})", std::nullopt}));

TEST(PlentorActionsText, TrimmedStringOrNone)
{
    const Json arguments = Json::parse(R"({"name":"  dbo.A ","blank":"  ","number":5,"list":["a"],"nothing":null})");
    EXPECT_EQ(PlentorActions::Text(arguments, "name"), std::optional(u("dbo.A")));
    EXPECT_EQ(PlentorActions::Text(arguments, "Name"), std::nullopt);
    // A string of blanks counts as missing, and other kinds are not turned into text: the number 5
    // gives none, though `Number` does accept digits in a string.
    for (const char *name : {"blank", "number", "list", "nothing", "missing"})
        EXPECT_EQ(PlentorActions::Text(arguments, name), std::nullopt) << name;
    EXPECT_EQ(PlentorActions::Text(Json::parse(R"({"name":"Zoë ✓"})"), "name"), std::optional(u("Zoë ✓")));
}

TEST(PlentorActionsCount, InvariantGroupsAndTheSingularForOne)
{
    EXPECT_EQ(PlentorActions::Count(1, u("row"), u("rows")), u("1 row"));
    EXPECT_EQ(PlentorActions::Count(0, u("row"), u("rows")), u("0 rows"));
    EXPECT_EQ(PlentorActions::Count(1000, u("row"), u("rows")), u("1,000 rows"));
    // The singular goes with exactly 1, so -1 takes the plural.
    EXPECT_EQ(PlentorActions::Count(-1, u("row"), u("rows")), u("-1 rows"));
    // This count does not fit 32 bits, so the parameter has to be wider.
    EXPECT_EQ(PlentorActions::Count(9876543210, u("table"), u("tables")), u("9,876,543,210 tables"));
}

TEST(PlentorActionsCut, KeepsTheLimitThenSaysItWasCut)
{
    // A text of exactly the limit is the longest that comes back untouched.
    const QString exact(PlentorActions::AnswerLimit, QLatin1Char('x'));
    EXPECT_EQ(PlentorActions::Cut(exact, PlentorActions::AnswerLimit), exact);
    // Two characters over: "yz" is dropped and the note is added after the limit, so a cut answer
    // ends up longer than `AnswerLimit`.
    const QString cut = PlentorActions::Cut(exact + u("yz"), PlentorActions::AnswerLimit);
    EXPECT_EQ(cut, exact + u("\n(cut here, as it was too long)"));
    EXPECT_EQ(PlentorActions::Cut(QString(), 10), QString());
}

// The assistant's records: value equality in field order, lists by identity, instants for a
// model's release, the computed members of a reply, and the text forms.

#include "assistant/assistantexception.h"
#include "assistant/assistantrecords.h"

#include <QtCore/QHash>

#include <gtest/gtest.h>

using namespace vintrell::assistant;
using vintrell::core::DateTime;
using vintrell::core::DateTimeOffset;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

AssistantReply replyStoppedBy(std::optional<QString> reason, SharedList<AssistantCall> calls = nullptr)
{
    return AssistantReply(u("answer"), u("model-1"), 10, 20, std::move(reason), false, std::move(calls));
}

} // namespace

TEST(AssistantReplyTest, WasCutOnlyForTheExactLimitWordsOfEitherProvider)
{
    const std::vector<std::pair<std::optional<QString>, bool>> cases = {
        {u("max_tokens"), true}, {u("length"), true},     {u("MAX_TOKENS"), false}, {u("Length"), false},
        {u("end_turn"), false},  {u("stop"), false},      {u(" length"), false},    {std::nullopt, false},
        {u(""), false},
    };
    for (const auto &[reason, cut] : cases)
        EXPECT_EQ(replyStoppedBy(reason).WasCut(), cut) << reason.value_or(u("(null)")).toStdString();
}

TEST(AssistantReplyTest, NeedsActionsOnlyWithAtLeastOneCall)
{
    EXPECT_FALSE(replyStoppedBy(u("tool_use")).NeedsActions());
    EXPECT_FALSE(replyStoppedBy(u("tool_use"), makeList<AssistantCall>({})).NeedsActions());
    EXPECT_TRUE(replyStoppedBy(u("tool_use"), makeList<AssistantCall>({AssistantCall(u("c1"), u("list_tables"), u("{}"))}))
                    .NeedsActions());
}

TEST(AssistantModelTest, ReleaseComparesAsAnInstant)
{
    const DateTimeOffset utc(DateTime(2026, 3, 1, 10, 0, 0), 0);
    const DateTimeOffset plusTwo(DateTime(2026, 3, 1, 12, 0, 0), 120);
    const DateTimeOffset otherInstant(DateTime(2026, 3, 1, 12, 0, 0), 0);
    const AssistantModel a(u("gpt-x"), u("GPT X"), utc);
    const AssistantModel b(u("gpt-x"), u("GPT X"), plusTwo);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, AssistantModel(u("gpt-x"), u("GPT X"), otherInstant));
    EXPECT_NE(a, AssistantModel(u("gpt-x"), u("GPT X")));
    EXPECT_NE(a, AssistantModel(u("GPT-X"), u("GPT X"), utc)) << "ids compare ordinally";
    EXPECT_EQ(AssistantModel(u("m"), u("m")), AssistantModel(u("m"), u("m")));
    EXPECT_EQ(b.toString(), u("AssistantModel { Id = gpt-x, Name = GPT X, Released = 2026-03-01T12:00:00.0000000+02:00 }"));
    EXPECT_EQ(AssistantModel(u("m"), u("m")).toString(), u("AssistantModel { Id = m, Name = m, Released =  }"));
}

TEST(AssistantRecordsTest, ListsCompareAsTheSameListObject)
{
    const auto history = makeList<AssistantMessage>({AssistantMessage(AssistantRole::User, u("hi"))});
    const auto sameItems = makeList<AssistantMessage>({AssistantMessage(AssistantRole::User, u("hi"))});
    const AssistantContext context(u("Vintrell SQL Plentor"));
    const AssistantRequest request(context, history, u("hi"));
    EXPECT_EQ(request, AssistantRequest(context, history, u("hi")));
    EXPECT_EQ(qHash(request), qHash(AssistantRequest(context, history, u("hi"))));
    EXPECT_NE(request, AssistantRequest(context, sameItems, u("hi")));
    EXPECT_NE(request, AssistantRequest(context, history, u("hi"), makeList<AssistantAction>({})));

    const auto calls = makeList<AssistantCall>({AssistantCall(u("1"), u("a"), u("{}"))});
    EXPECT_EQ(replyStoppedBy(u("stop"), calls), replyStoppedBy(u("stop"), calls));
    EXPECT_NE(replyStoppedBy(u("stop"), calls),
              replyStoppedBy(u("stop"), makeList<AssistantCall>({AssistantCall(u("1"), u("a"), u("{}"))})));
    EXPECT_EQ(replyStoppedBy(u("stop")), replyStoppedBy(u("stop")));
}

TEST(AssistantRecordsTest, ARequestWithoutHistoryGetsAnEmptyOne)
{
    const AssistantRequest request(AssistantContext(), nullptr, u("task"));
    ASSERT_NE(request.History(), nullptr);
    EXPECT_TRUE(request.History()->empty());
    EXPECT_EQ(request.Actions(), nullptr);
}

// Every field takes part in equality; a null text differs from an empty one.
TEST(AssistantRecordsTest, EachFieldTakesPartInEquality)
{
    const AssistantMessage message(AssistantRole::Action, u("t"), u("id"), u("set_rows"), u("{}"));
    const std::vector<AssistantMessage> others = {
        AssistantMessage(AssistantRole::Result, u("t"), u("id"), u("set_rows"), u("{}")),
        AssistantMessage(AssistantRole::Action, u("T"), u("id"), u("set_rows"), u("{}")),
        AssistantMessage(AssistantRole::Action, u("t"), std::nullopt, u("set_rows"), u("{}")),
        AssistantMessage(AssistantRole::Action, u("t"), u("id"), u(""), u("{}")),
        AssistantMessage(AssistantRole::Action, u("t"), u("id"), u("set_rows"), std::nullopt),
    };
    EXPECT_EQ(message, AssistantMessage(AssistantRole::Action, u("t"), u("id"), u("set_rows"), u("{}")));
    for (const AssistantMessage &other : others)
        EXPECT_NE(message, other) << other.toString().toStdString();

    const AssistantAction action(u("fill"), u("Fills."), u("{}"), true);
    EXPECT_NE(action, AssistantAction(u("fill"), u("Fills."), u("{}"), false));
    EXPECT_NE(action, AssistantAction(u("fill"), u("Fills."), u("{ }"), true));
    EXPECT_NE(AssistantCall(u("1"), u("a"), u("{}")), AssistantCall(u("2"), u("a"), u("{}")));

    const AssistantContext context(u("tool"), u("SQL Server"));
    EXPECT_EQ(context, AssistantContext(u("tool"), u("SQL Server")));
    EXPECT_NE(context, AssistantContext(u("tool"), u("SQL Server"), u("")));
    EXPECT_NE(context, AssistantContext(u("tool"), u("sql server")));
    EXPECT_EQ(qHash(context), qHash(AssistantContext(u("tool"), u("SQL Server"))));
}

TEST(AssistantRecordsTest, TextFormsNameEveryFieldAndComputedMember)
{
    EXPECT_EQ(AssistantMessage(AssistantRole::User, u("hi")).toString(),
              u("AssistantMessage { Role = User, Text = hi, CallId = , Action = , Arguments =  }"));
    EXPECT_EQ(AssistantAction(u("set_rows"), u("Sets rows."), u("{}"), true).toString(),
              u("AssistantAction { Name = set_rows, Description = Sets rows., Parameters = {}, Changes = True }"));
    EXPECT_EQ(AssistantCall(u("c1"), u("show_table"), u("{\"table\":\"dbo.A\"}")).toString(),
              u("AssistantCall { Id = c1, Name = show_table, Arguments = {\"table\":\"dbo.A\"} }"));
    EXPECT_EQ(replyStoppedBy(u("length"), makeList<AssistantCall>({})).toString(),
              u("AssistantReply { Text = answer, Model = model-1, InputTokens = 10, OutputTokens = 20, "
                "StopReason = length, Refused = False, Calls = [0 items], WasCut = True, NeedsActions = False }"));
    EXPECT_EQ(AssistantContext(u("T"), std::nullopt, u("T-SQL")).toString(),
              u("AssistantContext { Tool = T, Platform = , Dialect = T-SQL, SignedInAs = , Server = , Database = , "
                "Target = , Selection = , Objects = , Differences = , Statistics = , Rules = , Output =  }"));
    EXPECT_EQ(AssistantRequest(AssistantContext(), nullptr, u("q")).toString().left(34), u("AssistantRequest { Context = Assis"));
    EXPECT_TRUE(AssistantRequest(AssistantContext(), nullptr, u("q")).toString().endsWith(u(", History = [0 items], Task = q, Actions =  }")));
}

TEST(AssistantExceptionTest, CarriesItsSentenceAndTheInnerFailure)
{
    const AssistantException plain(u("The key is empty."));
    EXPECT_EQ(plain.message(), u("The key is empty."));
    EXPECT_STREQ(plain.what(), "The key is empty.");
    EXPECT_EQ(plain.inner(), nullptr);
    EXPECT_EQ(plain.typeName(), u("AssistantException"));

    const auto cause = std::make_exception_ptr(std::runtime_error("socket closed"));
    const AssistantException wrapped(u("Could not reach Anthropic."), cause);
    EXPECT_EQ(wrapped.inner(), cause);
    EXPECT_EQ(vintrell::core::typeNameOf(wrapped), u("AssistantException"));
}

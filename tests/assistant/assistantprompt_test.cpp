// The context block: its header lines, the scrubbing of every field and the task, and how the
// sections share the character budget.

#include "assistant/assistantprompt.h"
#include "core/secretscrubber.h"

#include <gtest/gtest.h>

using namespace vintrell::assistant;
using Text = AssistantContext::Text;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// `length` characters in lines of `width` (line feed included); the text neither starts nor
// ends with white space, so trimming leaves it as it is.
QString lines(qsizetype length, qsizetype width = 100)
{
    QString text(length, u'x');
    for (qsizetype i = width - 1; i < length - 1; i += width)
        text[i] = u'\n';
    return text;
}

AssistantContext withObjects(Text selection, Text objects, Text statistics = {}, Text rules = {})
{
    return AssistantContext(u("T"), {}, {}, {}, {}, {}, {}, std::move(selection), std::move(objects), {},
                            std::move(statistics), std::move(rules));
}

// A selection that leaves exactly `room` for an "Objects" section alone, with the tool "T" and
// a blank task: room = budget - "CONTEXT\nTool: T\n" - "Selection: ...\n" - the task part - 10.
QString selectionLeaving(qsizetype room)
{
    const qsizetype fixed = 16 + 12 + 18 + 10;
    return QString(AssistantPrompt::Budget - fixed - room, u's');
}

const QString Notice = AssistantPrompt::TrimmedNotice();

} // namespace

TEST(ContextBlockTest, OnlyTheToolGivesFourLines)
{
    EXPECT_EQ(AssistantPrompt::ContextBlock(AssistantContext(u("Vintrell SQL Plentor")), QString()),
              u("CONTEXT\nTool: Vintrell SQL Plentor\nTask: \nEND CONTEXT"));
    EXPECT_EQ(AssistantPrompt::ContextBlock(AssistantContext(), u("  ")), u("CONTEXT\nTool: \nTask: \nEND CONTEXT"));
    // The tool is written untrimmed.
    EXPECT_EQ(AssistantPrompt::ContextBlock(AssistantContext(u(" T ")), u(" why? ")),
              u("CONTEXT\nTool:  T \nTask: why?\nEND CONTEXT"));
    EXPECT_EQ(Notice.size(), 135);
}

TEST(ContextBlockTest, HeaderLinesInOrderWithBlankFieldsLeftOut)
{
    const AssistantContext context(u("Vintrell SQL Plentor"), u("  Azure SQL "), u("T-SQL"), u("ada@example.com"),
                                   u(" srv.database.windows.net"), u("Shop "), u("database Shop, which the fill adds rows to"),
                                   u("\tdbo.Orders: 1000 rows\n"), u("dbo.Orders (table)\n  Id int not null"),
                                   u(" "), u("2 tables, 1500 rows"), u("seed 42"), u("done"));
    EXPECT_EQ(AssistantPrompt::ContextBlock(context, u("How many rows?")),
              u("CONTEXT\n"
                "Tool: Vintrell SQL Plentor\n"
                "Platform: Azure SQL\n"
                "Dialect: T-SQL\n"
                "Signed in as: ada@example.com\n"
                "Connection: server  srv.database.windows.net, database Shop \n"
                "Target: database Shop, which the fill adds rows to\n"
                "Selection: dbo.Orders: 1000 rows\n"
                "Objects:\ndbo.Orders (table)\n  Id int not null\n"
                "Statistics:\n2 tables, 1500 rows\n"
                "Rules:\nseed 42\n"
                "Output:\ndone\n"
                "Task: How many rows?\n"
                "END CONTEXT"));
}

TEST(ContextBlockTest, ConnectionLineShowsOnlyTheGivenParts)
{
    const auto connection = [](Text server, Text database) {
        const QString block = AssistantPrompt::ContextBlock(
            AssistantContext(u("T"), {}, {}, {}, std::move(server), std::move(database)), QString());
        const qsizetype start = block.indexOf(u("Connection: "));
        return start < 0 ? u("(none)") : block.mid(start, block.indexOf(u'\n', start) - start);
    };
    EXPECT_EQ(connection({}, u("Shop")), u("Connection: database Shop"));
    EXPECT_EQ(connection(u("srv"), u("  ")), u("Connection: server srv"));
    EXPECT_EQ(connection(u("srv"), u("Shop")), u("Connection: server srv, database Shop"));
    EXPECT_EQ(connection(u(" "), {}), u("(none)"));
}

TEST(ContextBlockTest, SecretsInFieldsAndTaskReachTheBlockScrubbed)
{
    const QString token = u("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhZGEifQ.c2lnbmF0dXJlLXRleHQtaGVyZQ");
    const QString password = u("Hunter2-Secret!");
    const AssistantContext context(u("Vintrell SQL Plentor"), {}, {}, {}, {}, {}, {},
                                   u("Authorization: Bearer ") + token,
                                   u("dbo.Logins (table)\n  note: Server=tcp:srv;User ID=sa;Password=") + password + u(";"),
                                   {}, {}, u("connection Server=srv;Password=") + password + u(";Encrypt=True"));
    const QString block = AssistantPrompt::ContextBlock(
        context, u("Why does Data Source=srv;Password=") + password + u("; fail with Bearer ") + token + u("?"));
    EXPECT_FALSE(block.contains(password)) << block.toStdString();
    EXPECT_FALSE(block.contains(token)) << block.toStdString();
    EXPECT_TRUE(block.contains(u("***")));
    EXPECT_TRUE(block.contains(u("Selection: ") + vintrell::core::SecretScrubber::Scrub(u("Authorization: Bearer ") + token)
                               + u("\n")));
    EXPECT_TRUE(block.contains(u("dbo.Logins (table)")));
}

// Room is what is left for one section; a text of exactly that length fits whole, one character
// more is cut to the notice alone at room 136 and left out at room 135.
TEST(ContextBlockTest, FitAtTheEdgesOfTheNotice)
{
    struct Case
    {
        qsizetype room;
        qsizetype length;
        QString expectedSection;  // "(whole)" for the text itself
    };
    const std::vector<Case> cases = {
        {136, 136, u("(whole)")},
        {135, 135, u("(whole)")},
        {136, 137, u("Objects:\n") + Notice + u("\n")},
        {135, 136, QString()},
        {100, 500, QString()},
        {5000, 5000, u("(whole)")},
    };
    for (const Case &c : cases) {
        const QString objects = lines(c.length, 40);
        const QString selection = selectionLeaving(c.room);
        const QString block = AssistantPrompt::ContextBlock(withObjects(selection, objects), QString());
        const QString header = u("CONTEXT\nTool: T\nSelection: ") + selection + u("\n");
        const QString expected = c.expectedSection == u("(whole)") ? u("Objects:\n") + objects + u("\n")
                                                                   : c.expectedSection;
        EXPECT_EQ(block, header + expected + u("Task: \nEND CONTEXT")) << "room " << c.room << ", length " << c.length;
        EXPECT_LE(block.size(), AssistantPrompt::Budget);
    }
}

TEST(ContextBlockTest, FitCutsAtTheLastLineBreakThatLeavesRoomForTheNotice)
{
    // Lines of 50 characters; room 1000 keeps the lines that end at or before 1000 - 136 = 864.
    const QString objects = lines(3000, 50);
    const QString selection = selectionLeaving(1000);
    const QString block = AssistantPrompt::ContextBlock(withObjects(selection, objects), QString());
    const qsizetype cut = objects.lastIndexOf(u'\n', 864);
    ASSERT_GT(cut, 0);
    EXPECT_EQ(block, u("CONTEXT\nTool: T\nSelection: ") + selection + u("\nObjects:\n") + objects.left(cut) + u("\n")
                         + Notice + u("\nTask: \nEND CONTEXT"));
    EXPECT_EQ(block.size(), AssistantPrompt::Budget - 1000 + (cut + 1 + Notice.size()));

    // One long line: nothing before the notice.
    const QString oneLine(3000, u'y');
    EXPECT_EQ(AssistantPrompt::ContextBlock(withObjects(selection, oneLine), QString()),
              u("CONTEXT\nTool: T\nSelection: ") + selection + u("\nObjects:\n") + Notice + u("\nTask: \nEND CONTEXT"));
}

TEST(ContextBlockTest, ALongObjectsSectionLeavesTheReservedRoomForLaterOnes)
{
    const QString objects = lines(40000, 80);
    const QString statistics = u("3 tables to fill\n1200 rows");
    const QString rules = u("seed 7\nlocale en");
    const QString block =
        AssistantPrompt::ContextBlock(withObjects({}, objects, statistics, rules), u("Which table is largest?"));

    const qsizetype header = 16;
    const qsizetype taskPart = u("Task: Which table is largest?\nEND CONTEXT").size();
    const qsizetype reserve = (10 + statistics.size() + 3) + (5 + rules.size() + 3);
    const qsizetype room = AssistantPrompt::Budget - header - taskPart - reserve - 7 - 3;
    const qsizetype cut = objects.lastIndexOf(u'\n', room - 136);
    EXPECT_EQ(block, u("CONTEXT\nTool: T\nObjects:\n") + objects.left(cut) + u("\n") + Notice + u("\n")
                         + u("Statistics:\n") + statistics + u("\nRules:\n") + rules
                         + u("\nTask: Which table is largest?\nEND CONTEXT"));
    EXPECT_LE(block.size(), AssistantPrompt::Budget);
}

TEST(ContextBlockTest, FiveLargeSectionsFavourTheEarlierOnes)
{
    const QString big = lines(30000, 100);
    const AssistantContext context(u("T"), {}, {}, {}, {}, {}, {}, {}, big, big, big, big, big);
    const QString block = AssistantPrompt::ContextBlock(context, QString());
    EXPECT_LE(block.size(), AssistantPrompt::Budget);

    // Each later section reserves 2048, so Objects keeps all but 4 x 2048 of the budget.
    const qsizetype objectsRoom = AssistantPrompt::Budget - 16 - 18 - 4 * 2048 - 10;
    const qsizetype objectsStart = block.indexOf(u("Objects:\n")) + 9;
    const qsizetype objectsEnd = block.indexOf(u("\nDifferences:\n"));
    ASSERT_GT(objectsEnd, objectsStart);
    EXPECT_EQ(block.mid(objectsStart, objectsEnd - objectsStart), big.left(big.lastIndexOf(u'\n', objectsRoom - 136)) + u("\n") + Notice);
    EXPECT_GT(objectsEnd - objectsStart, 20000);
    for (const char *name : {"Differences:\n", "Statistics:\n", "Rules:\n", "Output:\n"}) {
        const qsizetype at = block.indexOf(u(name));
        if (at >= 0) {
            EXPECT_TRUE(block.indexOf(Notice, at) > at) << name << " was written whole though it cannot fit";
        }
    }
}

TEST(ContextBlockTest, AHeaderOverTheBudgetIsWrittenWholeWithoutSections)
{
    const QString target = QString(40000, u't');
    const AssistantContext context(u("T"), {}, {}, {}, {}, {}, target, {}, u("dbo.A (table)"), {}, u("1 table"));
    const QString block = AssistantPrompt::ContextBlock(context, u("go"));
    EXPECT_EQ(block, u("CONTEXT\nTool: T\nTarget: ") + target + u("\nTask: go\nEND CONTEXT"));
    EXPECT_GT(block.size(), AssistantPrompt::Budget);
}

TEST(ContextBlockTest, MegabyteFieldsStayWithinTheBudget)
{
    const QString mega = lines(1024 * 1024, 120);
    const AssistantContext context(u("T"), {}, {}, {}, {}, {}, {}, {}, mega, mega, mega, mega, mega);
    const QString block = AssistantPrompt::ContextBlock(context, mega.left(500));
    EXPECT_LE(block.size(), AssistantPrompt::Budget);
    EXPECT_TRUE(block.startsWith(u("CONTEXT\nTool: T\nObjects:\n")));
    EXPECT_TRUE(block.endsWith(u("\nEND CONTEXT")));
}

TEST(ContextBlockTest, CarriageReturnLineFeedPairsBecomeLineFeeds)
{
    const AssistantContext context(u("T\r\n"), {}, {}, {}, {}, {}, {}, u("a\r\nb\rc"), u("dbo.A (table)\r\n  Id int not null\r\n"));
    EXPECT_EQ(AssistantPrompt::ContextBlock(context, u("line one\r\nline two")),
              u("CONTEXT\nTool: T\n\nSelection: a\nb\rc\nObjects:\ndbo.A (table)\n  Id int not null\n"
                "Task: line one\nline two\nEND CONTEXT"));
}

TEST(ContextBlockTest, UnpairedSurrogatesNeverLeakTheSecretBesideThem)
{
    QString selection = u("dbo.A ");
    selection += QChar(0xD800);
    selection += u(" Password=Hunter2-Secret!;");
    QString objects = u("dbo.A (table)\n  Name nvarchar(10) null: \"");
    objects += QChar(0xDC00);
    objects += u("\"");
    const QString block = AssistantPrompt::ContextBlock(withObjects(selection, objects), u("ok"));
    EXPECT_FALSE(block.contains(u("Hunter2-Secret!")));
    EXPECT_TRUE(block.startsWith(u("CONTEXT\nTool: T\nSelection: ")));
    EXPECT_TRUE(block.endsWith(u("Task: ok\nEND CONTEXT")));
}

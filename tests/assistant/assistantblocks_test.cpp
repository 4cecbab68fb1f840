// Cutting a message's text for display: fenced code blocks, inline code spans and a call's
// arguments as lines.

#include "assistant/assistantblocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vintrell::assistant;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

AssistantBlock prose(const char *text)
{
    return AssistantBlock(false, QString(), u(text));
}

AssistantBlock code(const char *language, const char *text)
{
    return AssistantBlock(true, u(language), u(text));
}

template<class T>
std::string shown(const std::vector<T> &items)
{
    QString text;
    for (const T &item : items)
        text += item.toString() + QLatin1Char('\n');
    return text.toStdString();
}

struct SplitCase
{
    const char *name;
    const char *text;
    std::vector<AssistantBlock> blocks;
};

} // namespace

TEST(AssistantBlocksTest, SplitTable)
{
    const std::vector<SplitCase> cases = {
        {"prose, sql code, prose", "Before\n```sql\nSELECT 1\n```\nAfter",
         {prose("Before"), code("sql", "SELECT 1"), prose("After")}},
        {"indented opening fence stays prose", "  ```sql\nx", {prose("```sql\nx")}},
        {"closing fence with blanks around closes", "```\na\n  ```  \nb", {code("", "a"), prose("b")}},
        {"fence with a language inside code is code", "```\n```sql\n```", {code("", "```sql")}},
        {"four backticks inside code are code", "```\n````\n```", {code("", "````")}},
        {"four backticks open a fence with a backtick language", "````\nx", {code("`", "x")}},
        {"unclosed code block at the end", "Text\n```py\nline 1\nline 2", {prose("Text"), code("py", "line 1\nline 2")}},
        {"two fences with nothing between", "```\n```", {code("", "")}},
        {"a lone fence opens an empty code block", "```", {code("", "")}},
        {"fence of three backticks alone has no language, then code", "```\nx\n```", {code("", "x")}},
        {"language is trimmed", "```  c sharp  \nx\n```", {code("c sharp", "x")}},
        {"code lines not trimmed", "```\n  a  \n\n  b\n```", {code("", "  a  \n\n  b")}},
        {"blank lines between paragraphs stay in one block", "one\n\n\ntwo", {prose("one\n\n\ntwo")}},
        {"only blank lines give no block", "\n  \n\t\n", {}},
        {"empty text gives no block", "", {}},
        {"CR LF counts as a line feed", "a\r\n```sql\r\nx\r\n```\r\nb", {prose("a"), code("sql", "x"), prose("b")}},
        {"a lone CR stays in its line", "a\r```\nb", {prose("a\r```\nb")}},
        {"fence line after CR is not a fence", "x\r```\ny", {prose("x\r```\ny")}},
        {"unbalanced fences", "```\na\n```\nb\n```\nc", {code("", "a"), prose("b"), code("", "c")}},
        {"prose around a code block is trimmed", "  hi  \n```\n```\n  there ", {prose("hi"), code("", ""), prose("there")}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AssistantBlock> blocks = AssistantBlocks::Split(u(c.text));
        EXPECT_EQ(blocks, c.blocks) << shown(blocks);
    }
}

TEST(AssistantBlocksTest, AddProseEmptiesTheLinesAndSkipsBlanks)
{
    std::vector<AssistantBlock> blocks;
    QStringList lines{QStringLiteral("  "), QString()};
    AssistantBlocks::AddProse(blocks, lines);
    EXPECT_TRUE(blocks.empty());
    EXPECT_TRUE(lines.isEmpty());

    lines = QStringList{QString(), QStringLiteral(" a"), QString(), QStringLiteral("b ")};
    AssistantBlocks::AddProse(blocks, lines);
    EXPECT_EQ(blocks, std::vector<AssistantBlock>{prose("a\n\nb")});
    EXPECT_TRUE(lines.isEmpty());
}

TEST(AssistantBlocksTest, SplitOfAMegabyteTextKeepsEveryCharacter)
{
    QString text;
    const QString chunk = QStringLiteral("word word word\r\n```sql\nSELECT 1;\n```\n\n");
    while (text.size() < 1'000'000)
        text += chunk;
    const std::vector<AssistantBlock> blocks = AssistantBlocks::Split(text);
    const qsizetype repeats = text.size() / chunk.size();
    ASSERT_EQ(qsizetype(blocks.size()), repeats * 2);
    EXPECT_EQ(blocks.front(), prose("word word word"));
    EXPECT_EQ(blocks[1], code("sql", "SELECT 1;"));
}

namespace {

struct SpanCase
{
    const char *name;
    const char *text;
    std::vector<AssistantSpan> spans;
};

AssistantSpan plain(const char *text)
{
    return AssistantSpan(false, u(text));
}

AssistantSpan inl(const char *text)
{
    return AssistantSpan(true, u(text));
}

} // namespace

TEST(AssistantBlocksTest, SpansTable)
{
    const std::vector<SpanCase> cases = {
        {"word in backticks in the middle", "Use `Orders` here", {plain("Use "), inl("Orders"), plain(" here")}},
        {"two adjacent backticks", "a``b", {plain("a"), plain("``"), plain("b")}},
        {"a single backtick", "it`s fine", {plain("it`s fine")}},
        {"empty text", "", {}},
        {"code at both ends", "`a` and `b`", {inl("a"), plain(" and "), inl("b")}},
        {"code not trimmed", "` x `", {inl(" x ")}},
        {"backslash is ordinary", "\\`a\\`", {plain("\\"), inl("a\\")}},
        {"lone backtick at the end stays plain", "`a` b `", {inl("a"), plain(" b `")}},
        {"line feed inside code", "`a\nb`", {inl("a\nb")}},
        {"three backticks", "```", {plain("``"), plain("`")}},
    };
    for (const SpanCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AssistantSpan> spans = AssistantBlocks::Spans(u(c.text));
        EXPECT_EQ(spans, c.spans) << shown(spans);
    }
}

TEST(AssistantBlocksTest, ArgumentLinesTable)
{
    const std::vector<std::pair<const char *, const char *>> cases = {
        {R"({"table": "dbo.Orders", "rows": 2.50})", "table: dbo.Orders\nrows: 2.50"},
        {R"({"n": 1e3, "big": 12345678901234567890123})", "n: 1e3\nbig: 12345678901234567890123"},
        {R"({ "b" : true , "z": null, "f": false })", "b: true\nz: null\nf: false"},
        {R"({"z": 1, "a": 2, "m": 3})", "z: 1\na: 2\nm: 3"},
        {R"({"o": {"x": [1, "}"]}, "a": [ 1,2 ]})", "o: {\"x\": [1, \"}\"]}\na: [ 1,2 ]"},
        {R"({"s": "line\nnext \"q\" \u00e9", "k\"ey": "v"})", "s: line\nnext \"q\" \xC3\xA9\nk\"ey: v"},
        {R"({"p": "a,b}c"})", "p: a,b}c"},
        {"{}", ""},
        {"  {\r\n}  ", ""},
        {"", ""},
        {"   ", ""},
        {"not json", "not json"},
        {"[1, 2]", "[1, 2]"},
        {"\"text\"", "\"text\""},
        {"{\"a\": 1,}", "{\"a\": 1,}"},
        {"{\"a\": 1", "{\"a\": 1"},
    };
    for (const auto &[arguments, expected] : cases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(AssistantBlocks::ArgumentLines(u(arguments)).toStdString(), std::string(expected));
    }
}

TEST(AssistantBlocksTest, RecordsHaveValueEqualityAndText)
{
    EXPECT_EQ(code("sql", "x"), code("sql", "x"));
    EXPECT_NE(code("sql", "x"), prose("x"));
    EXPECT_EQ(code("sql", "x").toString(), u("AssistantBlock { IsCode = True, Language = sql, Text = x }"));
    EXPECT_EQ(inl("a").toString(), u("AssistantSpan { IsCode = True, Text = a }"));
}

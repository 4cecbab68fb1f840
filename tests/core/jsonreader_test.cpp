/*
 * Pins down what the JSON reader accepts, what it keeps of the text, and where it stops. A
 * parameterized table covers lenient reading with Read: each entry either reads or gives the line,
 * column, path and start flag of the failure. Further tests look at the resulting tree: numbers as
 * text, member order, decoded strings and token positions. The last one runs ReadPlain against a
 * strict parser from another library, and against Read to show which refused texts the lenient
 * reader still takes.
 */
#include "core/jsonreader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace vintrell::core;
using namespace Qt::StringLiterals;

namespace {

struct ReadCase
{
    // The defaults let an entry that must read give just its name and text.
    ReadCase(const char *name, std::string text, int line = 0, int column = 0, const char *path = "", bool atStart = false)
        : name(name), text(std::move(text)), line(line), column(column), path(path), atStart(atStart)
    {
    }

    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique and hold only letters, digits and underscores.
    const char *name;
    std::string text;
    // Expected failure; line 0 when the text must read.
    int line = 0;
    // Counted from 1 in bytes, not in characters.
    int column = 0;
    const char *path = "";
    // Expected to be true for words with nothing but white space before them. A comment before the
    // words makes it false, and so does the text "nonsense".
    bool atStart = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it, failure output would show the parameter as raw bytes.
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

// Nested arrays with nothing inside the innermost one: a depth of 2 gives [[]]. The depth must not
// be negative, as the cast would turn it into a huge length.
std::string nested(int depth)
{
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

class JsonReaderCases : public testing::TestWithParam<ReadCase>
{
};

TEST_P(JsonReaderCases, ReadsOrStopsAtTheOffendingToken)
{
    const ReadCase &c = GetParam();
    const QByteArray text = QByteArray::fromStdString(c.text);
    // Real lines start at 1, which leaves 0 free to mark a text that must read.
    if (c.line == 0) {
        EXPECT_NO_THROW(JsonReader::Read(text));
        return;
    }
    try {
        JsonReader::Read(text);
        // FAIL leaves the function, which loses nothing here because each table entry runs as its
        // own test.
        FAIL() << "read without failure";
    } catch (const JsonReadError &error) {
        EXPECT_EQ(error.line(), c.line) << error.message().toStdString();
        EXPECT_EQ(error.column(), c.column) << error.message().toStdString();
        EXPECT_EQ(error.path(), QString::fromUtf8(c.path));
        EXPECT_EQ(error.atStart(), c.atStart);
    }
}

// Positions name the token that cannot stand where it is. In [1,,] that is the second comma,
// column 4, while the path still names the last element, $[1]. Text that ends too early stops one
// past its end, as in column 8 for the seven bytes of the unclosed object, but an unclosed string
// or comment is reported where it opens. The 65th bracket of depth_65 is in column 65 and lies
// inside 64 arrays, hence 64 indexes. In bytes_not_characters the two characters of the name take
// three bytes each, which puts x in column 12 instead of 8.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonReaderCases,
    testing::Values(
        ReadCase{"empty_object", "{}"},
        ReadCase{"comments_and_trailing_commas", "// note\n{ /* a\n b */ \"a\": [1, 2,], \"b\": {\"c\": null,}, }\n// end"},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF{\"a\": 1}"},
        ReadCase{"depth_64", nested(64)},
        ReadCase{"depth_65", nested(65), 1, 65, "$[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]"
                                                "[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]"
                                                "[0][0][0][0][0][0][0][0][0][0][0][0][0][0]"},
        ReadCase{"empty_array_with_comma", "[,]", 1, 2, "$[0]"},
        ReadCase{"empty_object_with_comma", "{,}", 1, 2, "$"},
        ReadCase{"two_commas", "[1,,]", 1, 4, "$[1]"},
        ReadCase{"leading_zero", "{\"a\": 01}", 1, 7, "$.a"},
        ReadCase{"quoted_key_missing_value", "{\"a\": }", 1, 7, "$.a"},
        ReadCase{"nan", "{\"a\": NaN}", 1, 7, "$.a"},
        ReadCase{"minus_infinity", "{\"a\": -Infinity}", 1, 7, "$.a"},
        ReadCase{"fraction_without_digits", "{\"a\": 1.}", 1, 7, "$.a"},
        ReadCase{"exponent_without_digits", "{\"a\": 1e+}", 1, 7, "$.a"},
        ReadCase{"single_quotes", "{'a': 1}", 1, 2, "$"},
        ReadCase{"raw_tab_in_string", "{\"a\": \"x\ty\"}", 1, 7, "$.a"},
        ReadCase{"unknown_escape", "{\"a\": \"\\x\"}", 1, 7, "$.a"},
        ReadCase{"lone_high_surrogate", "{\"a\": \"\\ud800x\"}", 1, 7, "$.a"},
        ReadCase{"lone_low_surrogate", "{\"a\": \"\\udc00\"}", 1, 7, "$.a"},
        ReadCase{"missing_comma_names_last_member", "{\"a\": 1 \"b\": 2}", 1, 9, "$.a"},
        ReadCase{"bracketed_name_in_path", "{\"t\": {\"dbo.A\": {\"rows\": tru}}}", 1, 26, "$.t['dbo.A'].rows"},
        ReadCase{"second_line", "{\n  \"a\": x}", 2, 8, "$.a"},
        ReadCase{"bytes_not_characters", "{\"名前\": x}", 1, 12, "$.名前"},
        ReadCase{"unclosed_comment", "{} /* x\n", 1, 4, "$"},
        ReadCase{"lone_slash", "{\"a\": 1 / 2}", 1, 9, "$.a"},
        ReadCase{"text_after_value", "{} x", 1, 4, "$"},
        ReadCase{"two_values", "{}\n{}", 2, 1, "$"},
        ReadCase{"unclosed_object", "{\"a\": 1", 1, 8, "$.a"},
        ReadCase{"unclosed_string", "{\"a\": \"x", 1, 7, "$.a"},
        ReadCase{"words", "hello world", 1, 1, "$", true},
        ReadCase{"words_after_blank_lines", "\n\n  hello", 3, 3, "$", true},
        ReadCase{"words_after_comment", "// c\nhello", 2, 1, "$", false},
        ReadCase{"bad_literal_is_json_like", "nonsense", 1, 1, "$", false},
        ReadCase{"only_comment", "/* c */", 1, 8, "$"}),
    [](const testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

TEST(JsonReader, KeepsNumbersAsWrittenAndMembersInOrder)
{
    // The name b comes twice, and both members must survive in their places. Numbers stay text, so
    // 1.50 keeps its last zero and 1e3 its exponent, which a conversion to double would lose.
    const JsonValue value = JsonReader::Read(R"({"b": 1.50, "a": -0.0000001, "b": 1e3, "z": [true, false, null]})");
    ASSERT_EQ(value.kind(), JsonValue::Kind::Object);
    // A fatal check, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(value.members().size(), 4u);
    EXPECT_EQ(value.members()[0].name, QStringLiteral("b"));
    EXPECT_EQ(value.members()[0].value.text(), QStringLiteral("1.50"));
    EXPECT_EQ(value.members()[1].value.text(), QStringLiteral("-0.0000001"));
    EXPECT_EQ(value.members()[2].value.text(), QStringLiteral("1e3"));
    const JsonValue &list = value.members()[3].value;
    ASSERT_EQ(list.elements().size(), 3u);
    EXPECT_TRUE(list.elements()[0].boolean());
    EXPECT_EQ(list.elements()[1].kind(), JsonValue::Kind::Boolean);
    EXPECT_FALSE(list.elements()[1].boolean());
    EXPECT_TRUE(list.elements()[2].isNull());
}

TEST(JsonReader, DecodesEscapesAndKeepsTokenPositions)
{
    const JsonValue value = JsonReader::Read("{\n  \"s\": \"\\u00e9\\ud83d\\ude00\\n\\\"\\\\\\/\\t é\"}");
    const JsonValue &s = value.members().at(0).value;
    EXPECT_EQ(s.text(), QString::fromUtf8("é\U0001F600\n\"\\/\t é"));
    EXPECT_EQ(s.line(), 2);
    // Column 8 is the opening quotation mark: two spaces, three bytes for the name, the colon and
    // a space come before it.
    EXPECT_EQ(s.column(), 8);
    EXPECT_EQ(value.line(), 1);
    EXPECT_EQ(value.column(), 1);
}

// Every character between the quotation marks is kept as written, also where a raw stretch of
// the string begins: right after the opening quotation mark and right after an escape, where a
// decoder would take U+FEFF for a byte-order mark.
TEST(JsonReader, KeepsEveryCharacterWhereAStretchOfTheStringBegins)
{
    const struct
    {
        const char *what;
        // Some literals are split after \xBF because a C++ hex escape takes in every hex digit
        // that follows, and A and B are hex digits.
        QByteArray text;
        QString value;
    } cases[] = {
        {"at the start", "\"\xEF\xBB\xBF" "A\"", u"\uFEFFA"_s},
        {"the whole string", "\"\xEF\xBB\xBF\"", u"\uFEFF"_s},
        {"two at the start", "\"\xEF\xBB\xBF\xEF\xBB\xBF\"", u"\uFEFF\uFEFF"_s},
        {"in the middle", "\"A\xEF\xBB\xBF" "B\"", u"A\uFEFFB"_s},
        {"after \\u007F", "\"A\\u007F\xEF\xBB\xBF\"", u"A\u007F\uFEFF"_s},
        {"after \\\"", "\"A\\\"\xEF\xBB\xBF" "B\"", u"A\"\uFEFFB"_s},
        {"after \\n", "\"\\n\xEF\xBB\xBF\"", u"\n\uFEFF"_s},
        {"after a surrogate pair", "\"\\ud83d\\ude00\xEF\xBB\xBF\"", u"\U0001F600\uFEFF"_s},
        {"escaped", "\"\\uFEFFA\"", u"\uFEFFA"_s},
        {"after the document's byte-order mark", "\xEF\xBB\xBF\"\xEF\xBB\xBF" "A\"", u"\uFEFFA"_s},
        // A character cut by an escape stays two replacement characters; it never joins the
        // bytes after the escape.
        {"cut by an escape", "\"\xE2\x82\\n\xAC\"", u"\uFFFD\uFFFD\n\uFFFD"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const JsonValue value = JsonReader::Read(c.text);
        ASSERT_EQ(value.kind(), JsonValue::Kind::String);
        EXPECT_EQ(value.text(), c.value);
        // A property name is read the same way.
        if (!c.text.startsWith('"'))
            continue;
        // The case that starts with the document's own mark is left out above, since a brace put
        // in front would move that mark away from the start of the text, the one place where it is
        // skipped.
        const JsonValue object = JsonReader::Read("{" + c.text + ": 1}");
        ASSERT_EQ(object.members().size(), 1u);
        EXPECT_EQ(object.members()[0].name, c.value);
    }
}

TEST(JsonReader, PathsBracketNamesThatWouldBeAmbiguous)
{
    // A plain $.dbo.Customer would look like a member Customer inside dbo, and an empty name would
    // leave nothing after the dot. Letters outside ASCII need no brackets, but U+2028 does.
    const struct
    {
        QString name;
        QString path;
    } cases[] = {
        {QStringLiteral("rows"), QStringLiteral("$.rows")},
        {QStringLiteral("dbo.Customer"), QStringLiteral("$['dbo.Customer']")},
        {QStringLiteral("Order Lines"), QStringLiteral("$['Order Lines']")},
        {QStringLiteral("a(b)"), QStringLiteral("$['a(b)']")},
        {QStringLiteral("x\u2028"), QStringLiteral("$['x\u2028']")},
        {QStringLiteral("名前"), QStringLiteral("$.名前")},
        {QString(), QStringLiteral("$['']")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JsonReader::AppendName(QStringLiteral("$"), c.name), c.path);
    // Indexes count from 0, so 3 is the fourth element.
    EXPECT_EQ(JsonReader::AppendIndex(QStringLiteral("$.values"), 3), QStringLiteral("$.values[3]"));
}

// Plain reading takes exactly the texts a strict standard reader takes (nesting deeper than the
// reader's limit apart), and refuses everything else at the offending token.
TEST(JsonReader, PlainReadingTakesOnlyPlainJson)
{
    const struct
    {
        const char *what;
        std::string text;
        // Where a refusal stops; line 0 when the text must read.
        int line = 0;
        // A trailing comma is reported at the bracket or brace after it: column 8 in [1, 2, ].
        // Malformed UTF-8 is reported at the opening quotation mark of its string, not at the bad
        // byte. A byte-order mark takes up no columns, so a text of nothing else stops in column
        // 1.
        int column = 0;
        const char *path = "";
        // Whether reading as hand-edited text takes it.
        bool readTakes = false;
    } cases[] = {
        {"object", R"({"a": [1, -2.5e3, true, null, "x"], "b": {}})"},
        {"byte-order mark", "\xEF\xBB\xBF{\"a\": 1}"},
        {"white space", " \t\r\n[ ]\n"},
        {"repeated names", R"({"a": 1, "a": 2})"},
        {"noncharacter", "[\"\xEF\xBF\xBE\"]"},
        {"four-byte character", "[\"\xF0\x9F\x98\x80\"]"},
        {"escaped surrogate pair", R"(["\ud83d\ude00"])"},
        {"line comment", "{\"a\": 1} // note", 1, 10, "$", true},
        {"block comment", "[1, /* x */ 2]", 1, 5, "$[0]", true},
        {"comment before the value", "/* x */ {}", 1, 1, "$", true},
        {"comma before brace", "{\"a\": 1,\n}", 2, 1, "$.a", true},
        {"comma before bracket", "[1, 2, ]", 1, 8, "$[1]", true},
        {"overlong slash", "[\"\xC0\xAF\"]", 1, 2, "$[0]", true},
        {"encoded surrogate", "{\"\xED\xA0\x80\": 1}", 1, 2, "$", true},
        {"beyond U+10FFFF", "[\"\xF4\x90\x80\x80\"]", 1, 2, "$[0]", true},
        {"cut sequence", "[\"\xE2\x82\"]", 1, 2, "$[0]", true},
        {"cut by an escape", "[\"\xE2\x82\\n\xAC\"]", 1, 2, "$[0]", true},
        {"lone continuation byte", "[\"a\x80\"]", 1, 2, "$[0]", true},
        {"Latin-1 byte", "[\"Z\xFCrich\"]", 1, 2, "$[0]", true},
        {"empty text", "", 1, 1, "$"},
        {"only a byte-order mark", "\xEF\xBB\xBF", 1, 1, "$"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray text = QByteArray::fromStdString(c.text);
        // An independent check of the table itself: the strict parser must take exactly the
        // entries marked as readable.
        EXPECT_EQ(nlohmann::json::accept(c.text), c.line == 0);
        if (c.line == 0) {
            EXPECT_NO_THROW(JsonReader::ReadPlain(text));
            continue;
        }
        // Reached only by texts that plain reading refuses. Those with comments, trailing commas
        // or malformed UTF-8 still read leniently, while a text without any value fails both ways.
        if (c.readTakes)
            EXPECT_NO_THROW(JsonReader::Read(text));
        else
            EXPECT_THROW(JsonReader::Read(text), JsonReadError);
        try {
            JsonReader::ReadPlain(text);
            // Unlike FAIL, this does not return, so the remaining cases still run.
            ADD_FAILURE() << "read without failure";
        } catch (const JsonReadError &error) {
            EXPECT_EQ(error.line(), c.line) << error.message().toStdString();
            EXPECT_EQ(error.column(), c.column) << error.message().toStdString();
            EXPECT_EQ(error.path(), QString::fromUtf8(c.path));
        }
    }
    // The depth limit holds for plain reading too.
    EXPECT_NO_THROW(JsonReader::ReadPlain(QByteArray::fromStdString(nested(64))));
    // Depth is tested apart from the table because the strict parser has no such limit and would
    // accept this text.
    EXPECT_THROW(JsonReader::ReadPlain(QByteArray::fromStdString(nested(65))), JsonReadError);
}

} // namespace

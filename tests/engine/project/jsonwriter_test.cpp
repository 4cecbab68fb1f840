/*
 * Checks the exact bytes that the JSON writer produces, first for the layout of a nested tree and
 * then for the escaping of strings. Trees are built by hand from JsonValue, so the layout test
 * does not lean on the reader. The escaping test also reads its output back, to show that the
 * chosen escapes lose nothing.
 */
#include "engine/project/jsonreader.h"
#include "engine/project/jsonwriter.h"

#include <gtest/gtest.h>

using namespace vintrell::engine;

namespace {

TEST(JsonWriter, IndentsByTwoWithOneMemberALine)
{
    JsonValue inner = JsonValue::Object();
    inner.append(QStringLiteral("rows"), JsonValue::Number(QStringLiteral("1000")));
    JsonValue list = JsonValue::Array();
    list.append(JsonValue::String(QStringLiteral("a")));
    list.append(JsonValue::Boolean(false));
    JsonValue root = JsonValue::Object();
    // Numbers are held as text, so 1.50 must keep its last zero. Putting z before a shows that
    // members come out in the order they were appended, not sorted.
    root.append(QStringLiteral("z"), JsonValue::Number(QStringLiteral("1.50")));
    root.append(QStringLiteral("a"), std::move(inner));
    // An empty object or array stays on its member's line as {} or [], without an indented block.
    root.append(QStringLiteral("empty"), JsonValue::Object());
    root.append(QStringLiteral("none"), JsonValue::Array());
    root.append(QStringLiteral("list"), std::move(list));
    root.append(QStringLiteral("null"), JsonValue());

    EXPECT_EQ(JsonWriter::Write(root), QByteArray("{\n"
                                                  "  \"z\": 1.50,\n"
                                                  "  \"a\": {\n"
                                                  "    \"rows\": 1000\n"
                                                  "  },\n"
                                                  "  \"empty\": {},\n"
                                                  "  \"none\": [],\n"
                                                  "  \"list\": [\n"
                                                  "    \"a\",\n"
                                                  "    false\n"
                                                  "  ],\n"
                                                  "  \"null\": null\n"
                                                  "}\n"));
}

TEST(JsonWriter, EscapesOnlyQuotesBackslashesAndControls)
{
    const struct
    {
        QString text;
        QByteArray written;
    } cases[] = {
        {QStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\""},
        {QStringLiteral("<b> & 'x' / é 名前 \U0001F600"), "\"<b> & 'x' / \xC3\xA9 \xE5\x90\x8D\xE5\x89\x8D \xF0\x9F\x98\x80\""},
        {QStringLiteral("\n\r\t\b\f"), "\"\\n\\r\\t\\b\\f\""},
        {QString(QChar(0x01)) + QChar(0x1F) + QChar(0x7F) + QChar(0x85), "\"\\u0001\\u001F\\u007F\\u0085\""},
        {QStringLiteral("\u2028"), "\"\xE2\x80\xA8\""},
    };
    for (const auto &c : cases) {
        const QByteArray written = JsonWriter::Write(JsonValue::String(c.text));
        // Write ends the document with a line feed even for a lone string, so the table leaves it
        // out and it is added here.
        EXPECT_EQ(written, c.written + "\n");
        EXPECT_EQ(JsonReader::Read(written).text(), c.text);
    }
}

} // namespace

/*
 * Checks the exact bytes the JSON writer produces, and that the reader gets the original text back
 * from them. Values are built as trees and passed to Write, or the same document is sent to a
 * JsonWriter call by call and collected with Take. Both ways must agree in layout and in escaping.
 * Write ends its result with a newline, while Take adds none.
 */
#include "core/jsonreader.h"
#include "core/jsonwriter.h"

#include <gtest/gtest.h>

using namespace vintrell::core;

namespace {

TEST(JsonWriter, IndentsByTwoWithOneMemberALine)
{
    JsonValue inner = JsonValue::Object();
    // Numbers are given as text and written unchanged, which is how 1.50 keeps its zero below.
    inner.append(QStringLiteral("rows"), JsonValue::Number(QStringLiteral("1000")));
    JsonValue list = JsonValue::Array();
    list.append(JsonValue::String(QStringLiteral("a")));
    list.append(JsonValue::Boolean(false));
    JsonValue root = JsonValue::Object();
    root.append(QStringLiteral("z"), JsonValue::Number(QStringLiteral("1.50")));
    // Members are written in the order they are appended, so z stays ahead of a. The moved inner
    // must not be relied on after this.
    root.append(QStringLiteral("a"), std::move(inner));
    // Empty containers stay on one line as {} or [], with no line break between the brackets.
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
        EXPECT_EQ(written, c.written + "\n");
        // The newline that Write adds is white space to the reader and does not end up in the
        // text.
        EXPECT_EQ(JsonReader::Read(written).text(), c.text);
    }
}

// The same document written piece by piece and as a whole value gives the same bytes in both
// escapings; they differ only inside strings.
TEST(JsonWriter, WritesPiecesAndWholeValuesAlikeInBothEscapings)
{
    // Mixes characters that both escapings treat alike, such as the backslash, newline, tab and
    // controls, with ones where they differ, such as &, <, +, ü and the emoji.
    const QString awkward = QStringLiteral("a\"b&c'd+e<f>g`h\\i\nj\tk") + QChar(0x01) + QChar(0x7F) + QChar(0x85) +
                            QStringLiteral("Z\u00FCrich \U0001F600");
    JsonValue list = JsonValue::Array();
    list.append(JsonValue::Number(QStringLiteral("1.50")));
    list.append(JsonValue());
    list.append(JsonValue::Object());
    JsonValue root = JsonValue::Object();
    root.append(awkward, JsonValue::String(awkward));
    root.append(QStringLiteral("list"), std::move(list));
    root.append(QStringLiteral("flag"), JsonValue::Boolean(true));

    const struct
    {
        JsonWriter::Escaping escaping;
        QByteArray quoted;
    } cases[] = {
        {JsonWriter::Escaping::Readable,
         "\"a\\\"b&c'd+e<f>g`h\\\\i\\nj\\tk\\u0001\\u007F\\u0085Z\xC3\xBCrich \xF0\x9F\x98\x80\""},
        {JsonWriter::Escaping::Ascii,
         "\"a\\u0022b\\u0026c\\u0027d\\u002Be\\u003Cf\\u003Eg\\u0060h\\\\i\\nj\\tk\\u0001\\u007F\\u0085Z\\u00FCrich "
         "\\uD83D\\uDE00\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.escaping));
        JsonWriter pieces(c.escaping, 8);
        // The caller gives only structure and values; commas, line breaks and indentation come
        // from the writer. Inside an object each value needs its Key first, inside an array there
        // is none, and each Begin has its End before Take.
        pieces.BeginObject();
        pieces.Key(awkward);
        pieces.String(awkward);
        pieces.Key(u"list");
        pieces.BeginArray();
        pieces.NumberText(u"1.50");
        pieces.Null();
        pieces.BeginObject();
        pieces.EndObject();
        pieces.EndArray();
        pieces.Key(u"flag");
        pieces.Boolean(true);
        pieces.EndObject();
        const QByteArray expected = "{\n  " + c.quoted + ": " + c.quoted
            + ",\n  \"list\": [\n    1.50,\n    null,\n    {}\n  ],\n  \"flag\": true\n}";
        EXPECT_EQ(pieces.Take().toStdString(), expected.toStdString());
        // Built without the second argument that pieces was given, and still expected to give the
        // same bytes.
        JsonWriter whole(c.escaping);
        whole.Value(root);
        EXPECT_EQ(whole.Take().toStdString(), expected.toStdString());
        QByteArray quoted;
        // Appends to the given buffer, which starts empty here, and includes the surrounding
        // quotation marks.
        JsonWriter::AppendQuoted(quoted, awkward, c.escaping);
        EXPECT_EQ(quoted.toStdString(), c.quoted.toStdString());
        // Both read back to the same text.
        EXPECT_EQ(JsonReader::ReadPlain(quoted).text(), awkward);
    }
    // Write must equal a Readable writer's output plus one newline.
    EXPECT_EQ(JsonWriter::Write(root), [&] {
        JsonWriter readable(JsonWriter::Escaping::Readable);
        readable.Value(root);
        return readable.Take() + "\n";
    }());
}

} // namespace

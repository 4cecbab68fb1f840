/*
 * Builds the same JSON twice, once as a document tree and once through the piecewise writer, and
 * expects equal bytes. Both builds must add their keys in the same order, since the ordered JSON
 * type keeps insertion order. A literal then pins the exact output, so an error shared by both
 * ways would still show.
 */
#include "desktop/storejson.h"

#include <gtest/gtest.h>

namespace vintrell::desktop {
namespace {

using Json = nlohmann::ordered_json;

// The piecewise writer and the document writer give the same bytes, including empty containers,
// nesting, arrays of scalars, number texts and strings on every escaping path.
TEST(StoreJsonWriter, WritesWhatTheDocumentWriterWrites)
{
    // The last character lies outside the 16-bit range: U+1F600 is held as the pair D83D DE00 and
    // so comes out as two escapes.
    const QString awkward = QStringLiteral("a\"b&c'd+e<f>g`h\\i\nj\tk") + QChar(0x01) + QChar(0x7F) +
                            QStringLiteral("Zürich") + QString::fromUtf8("\xF0\x9F\x98\x80");
    Json document = Json::object();
    document["empty"] = Json::object();
    document["none"] = Json::array();
    document["text"] = awkward.toStdString();
    // The number is given as text so that its trailing zero survives; as a double, 1.50 would be
    // written as 1.5.
    document["list"] = Json::array({Json(1), Json(nullptr), Json(true), StoreJson::Number(QStringLiteral("1.50"))});
    document["nested"] = Json::object({{"inner", Json::array({Json::object(), Json::array()})}});

    StoreJsonWriter writer(16);
    // Inside an object each value needs its Key first, while array values follow bare; every Begin
    // is closed by its own End.
    writer.BeginObject();
    writer.Key(u"empty");
    writer.BeginObject();
    writer.EndObject();
    writer.Key(u"none");
    writer.BeginArray();
    writer.EndArray();
    writer.Key(u"text");
    writer.String(awkward);
    writer.Key(u"list");
    writer.BeginArray();
    writer.Value(Json(1));
    writer.Null();
    writer.Boolean(true);
    writer.NumberText(u"1.50");
    writer.EndArray();
    writer.Key(u"nested");
    writer.BeginObject();
    writer.Key(u"inner");
    writer.BeginArray();
    writer.BeginObject();
    writer.EndObject();
    writer.BeginArray();
    writer.EndArray();
    writer.EndArray();
    writer.EndObject();
    writer.EndObject();

    const QByteArray expected = StoreJson::Write(document);
    EXPECT_EQ(writer.Take().toStdString(), expected.toStdString());
    EXPECT_EQ(expected.toStdString(),
              "{\n  \"empty\": {},\n  \"none\": [],\n  \"text\": "
              "\"a\\u0022b\\u0026c\\u0027d\\u002Be\\u003Cf\\u003Eg\\u0060h\\\\i\\nj\\tk\\u0001\\u007FZ\\u00FCrich"
              "\\uD83D\\uDE00\",\n  \"list\": [\n    1,\n    null,\n    true,\n    1.50\n  ],\n"
              "  \"nested\": {\n    \"inner\": [\n      {},\n      []\n    ]\n  }\n}");
    EXPECT_EQ(StoreJson::Quote(awkward).toStdString(),
              "\"a\\u0022b\\u0026c\\u0027d\\u002Be\\u003Cf\\u003Eg\\u0060h\\\\i\\nj\\tk\\u0001\\u007FZ\\u00FCrich"
              "\\uD83D\\uDE00\"");
}

} // namespace
} // namespace vintrell::desktop

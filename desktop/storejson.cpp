#include "desktop/storejson.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vintrell::desktop {

namespace {

// Marks the binary values that hold a number's own text; the store files hold no other binary.
constexpr std::uint8_t numberTextSubtype = 0x4E;

// A key or string of the document, read as UTF-8 as `QString::fromStdString` reads it (bad bytes
// become U+FFFD).
QString textOf(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

QString StoreJson::Quote(const QString &text)
{
    QByteArray out;
    core::JsonWriter::AppendQuoted(out, text, core::JsonWriter::Escaping::Ascii);
    return QString::fromLatin1(out);
}

nlohmann::ordered_json StoreJson::Number(const QString &jsonText)
{
    const QByteArray bytes = jsonText.toUtf8();
    return nlohmann::ordered_json::binary(std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend()),
                                          numberTextSubtype);
}

QByteArray StoreJson::Write(const nlohmann::ordered_json &document)
{
    StoreJsonWriter writer;
    writer.Value(document);
    return writer.Take();
}

StoreJsonWriter::StoreJsonWriter(qsizetype sizeHint) : core::JsonWriter(Escaping::Ascii, sizeHint)
{
}

void StoreJsonWriter::Value(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::object:
        BeginObject();
        for (const auto &[key, member] : value.items()) {
            Key(textOf(key));
            Value(member);
        }
        EndObject();
        return;
    case nlohmann::ordered_json::value_t::array:
        BeginArray();
        for (const auto &item : value)
            Value(item);
        EndArray();
        return;
    case nlohmann::ordered_json::value_t::string:
        String(textOf(value.get_ref<const std::string &>()));
        return;
    case nlohmann::ordered_json::value_t::binary: {
        const auto &bytes = value.get_binary();
        if (bytes.has_subtype() && bytes.subtype() == numberTextSubtype)
            NumberText(QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
        else
            NumberText(textOf(value.dump()));
        return;
    }
    default:
        // null, booleans and numbers: the library's shortest round-trip form.
        NumberText(textOf(value.dump()));
        return;
    }
}

} // namespace vintrell::desktop

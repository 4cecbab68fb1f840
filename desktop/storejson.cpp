#include "desktop/storejson.h"

#include <cstdint>
#include <vector>

namespace vintrell::desktop {

namespace {

// Marks the binary values that hold a number's own text; the store files hold no other binary.
constexpr std::uint8_t numberTextSubtype = 0x4E;

void appendHex(QString &out, char16_t unit)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out += QStringLiteral("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(digits[(unit >> shift) & 0xF]);
}

void write(QString &out, const nlohmann::ordered_json &value, int depth)
{
    const auto indent = [&out](int level) {
        out += QLatin1Char('\n');
        out += QString(level * 2, QLatin1Char(' '));
    };
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: {
        if (value.empty()) {
            out += QStringLiteral("{}");
            return;
        }
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            indent(depth + 1);
            out += StoreJson::Quote(QString::fromStdString(key));
            out += QStringLiteral(": ");
            write(out, member, depth + 1);
        }
        indent(depth);
        out += QLatin1Char('}');
        return;
    }
    case nlohmann::ordered_json::value_t::array: {
        if (value.empty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QLatin1Char('[');
        bool first = true;
        for (const auto &item : value) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            indent(depth + 1);
            write(out, item, depth + 1);
        }
        indent(depth);
        out += QLatin1Char(']');
        return;
    }
    case nlohmann::ordered_json::value_t::string:
        out += StoreJson::Quote(QString::fromStdString(value.get_ref<const std::string &>()));
        return;
    case nlohmann::ordered_json::value_t::binary:
        if (value.get_binary().has_subtype() && value.get_binary().subtype() == numberTextSubtype) {
            const auto &bytes = value.get_binary();
            out += QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
            return;
        }
        out += QString::fromStdString(value.dump());
        return;
    default:
        // null, booleans and numbers: the library's shortest round-trip form.
        out += QString::fromStdString(value.dump());
        return;
    }
}

} // namespace

QString StoreJson::Quote(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        switch (unit) {
        case u'\\': out += QStringLiteral("\\\\"); continue;
        case u'\n': out += QStringLiteral("\\n"); continue;
        case u'\r': out += QStringLiteral("\\r"); continue;
        case u'\t': out += QStringLiteral("\\t"); continue;
        case u'\b': out += QStringLiteral("\\b"); continue;
        case u'\f': out += QStringLiteral("\\f"); continue;
        case u'"': case u'&': case u'\'': case u'+': case u'<': case u'>': case u'`':
            appendHex(out, unit);
            continue;
        default:
            break;
        }
        if (unit < 0x20 || unit > 0x7E)
            appendHex(out, unit);
        else
            out += ch;
    }
    out += QLatin1Char('"');
    return out;
}

nlohmann::ordered_json StoreJson::Number(const QString &jsonText)
{
    const QByteArray bytes = jsonText.toUtf8();
    return nlohmann::ordered_json::binary(std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend()),
                                          numberTextSubtype);
}

QByteArray StoreJson::Write(const nlohmann::ordered_json &document)
{
    QString out;
    write(out, document, 0);
    return out.toUtf8();
}

} // namespace vintrell::desktop

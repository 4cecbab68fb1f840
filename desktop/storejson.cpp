#include "desktop/storejson.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vintrell::desktop {

namespace {

// Marks the binary values that hold a number's own text; the store files hold no other binary.
constexpr std::uint8_t numberTextSubtype = 0x4E;

// What each Basic Latin character becomes inside a string: 0 itself, 1 a short escape, 2 \uXXXX.
constexpr std::array<std::uint8_t, 128> escapeTable = [] {
    std::array<std::uint8_t, 128> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = 2;
    table[0x7F] = 2;
    for (const char c : {'\\', '\n', '\r', '\t', '\b', '\f'})
        table[std::uint8_t(c)] = 1;
    for (const char c : {'"', '&', '\'', '+', '<', '>', '`'})
        table[std::uint8_t(c)] = 2;
    return table;
}();

char shortEscape(char16_t unit)
{
    switch (unit) {
    case u'\n': return 'n';
    case u'\r': return 'r';
    case u'\t': return 't';
    case u'\b': return 'b';
    case u'\f': return 'f';
    default: return '\\';
    }
}

// Escapes `count` UTF-16 units (or ASCII bytes) into the buffer at `out`, which has room for six
// bytes a unit; returns the end of what was written.
template <typename Unit>
char *escapeInto(char *out, const Unit *units, qsizetype count)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = char16_t(units[i]);
        const std::uint8_t kind = unit < 0x80 ? escapeTable[unit] : 2;
        if (kind == 0) {
            *out++ = char(unit);
        } else if (kind == 1) {
            *out++ = '\\';
            *out++ = shortEscape(unit);
        } else {
            *out++ = '\\';
            *out++ = 'u';
            *out++ = digits[(unit >> 12) & 0xF];
            *out++ = digits[(unit >> 8) & 0xF];
            *out++ = digits[(unit >> 4) & 0xF];
            *out++ = digits[unit & 0xF];
        }
    }
    return out;
}

template <typename Unit>
void appendQuoted(QByteArray &out, const Unit *units, qsizetype count)
{
    const qsizetype start = out.size();
    out.resize(start + 6 * count + 2);
    char *cursor = out.data() + start;
    *cursor++ = '"';
    cursor = escapeInto(cursor, units, count);
    *cursor++ = '"';
    out.resize(cursor - out.constData());
}

// A UTF-8 key or string of the document: plain ASCII is escaped as it stands, anything else is
// read as UTF-8 first, as `QString::fromStdString` reads it (bad bytes become U+FFFD).
void appendQuotedUtf8(QByteArray &out, const std::string &text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](char c) { return std::uint8_t(c) < 0x80; });
    if (ascii) {
        appendQuoted(out, reinterpret_cast<const unsigned char *>(text.data()), qsizetype(text.size()));
        return;
    }
    StoreJsonWriter::AppendQuoted(out, QString::fromStdString(text));
}

} // namespace

QString StoreJson::Quote(const QString &text)
{
    QByteArray out;
    StoreJsonWriter::AppendQuoted(out, text);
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

StoreJsonWriter::StoreJsonWriter(qsizetype sizeHint)
{
    m_out.reserve(sizeHint);
}

void StoreJsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_empty.empty())
        return;
    if (!m_empty.back())
        m_out.append(',');
    m_empty.back() = false;
    m_out.append('\n');
    m_out.append(qsizetype(m_empty.size() * 2), ' ');
}

void StoreJsonWriter::close(char bracket)
{
    const bool empty = m_empty.back();
    m_empty.pop_back();
    if (!empty) {
        m_out.append('\n');
        m_out.append(qsizetype(m_empty.size() * 2), ' ');
    }
    m_out.append(bracket);
}

void StoreJsonWriter::BeginObject()
{
    beforeValue();
    m_out.append('{');
    m_empty.push_back(true);
}

void StoreJsonWriter::EndObject()
{
    close('}');
}

void StoreJsonWriter::BeginArray()
{
    beforeValue();
    m_out.append('[');
    m_empty.push_back(true);
}

void StoreJsonWriter::EndArray()
{
    close(']');
}

void StoreJsonWriter::Key(QStringView name)
{
    beforeValue();
    appendText(name);
    m_out.append(": ", 2);
    m_afterKey = true;
}

void StoreJsonWriter::String(QStringView text)
{
    beforeValue();
    appendText(text);
}

void StoreJsonWriter::appendText(QStringView text)
{
    // Text that is not valid UTF-16 (a lone surrogate) is written as its UTF-8 form reads back,
    // as the files have always been written.
    if (std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isSurrogate(); }))
        AppendQuoted(m_out, QString::fromUtf8(text.toUtf8()));
    else
        AppendQuoted(m_out, text);
}

void StoreJsonWriter::NumberText(QStringView jsonText)
{
    beforeValue();
    m_out.append(jsonText.toUtf8());
}

void StoreJsonWriter::Boolean(bool value)
{
    beforeValue();
    m_out.append(value ? "true" : "false");
}

void StoreJsonWriter::Null()
{
    beforeValue();
    m_out.append("null", 4);
}

void StoreJsonWriter::Value(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::object:
        BeginObject();
        for (const auto &[key, member] : value.items()) {
            beforeValue();
            appendQuotedUtf8(m_out, key);
            m_out.append(": ", 2);
            m_afterKey = true;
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
        beforeValue();
        appendQuotedUtf8(m_out, value.get_ref<const std::string &>());
        return;
    case nlohmann::ordered_json::value_t::binary:
        beforeValue();
        if (value.get_binary().has_subtype() && value.get_binary().subtype() == numberTextSubtype) {
            const auto &bytes = value.get_binary();
            // Through QString as before, so bytes that are not UTF-8 come out as they always did.
            m_out.append(QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toUtf8());
            return;
        }
        m_out.append(QString::fromStdString(value.dump()).toUtf8());
        return;
    default:
        // null, booleans and numbers: the library's shortest round-trip form.
        beforeValue();
        m_out.append(value.dump().c_str());
        return;
    }
}

QByteArray StoreJsonWriter::Take()
{
    m_empty.clear();
    m_afterKey = false;
    return std::exchange(m_out, QByteArray());
}

void StoreJsonWriter::AppendQuoted(QByteArray &out, QStringView text)
{
    appendQuoted(out, reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

} // namespace vintrell::desktop

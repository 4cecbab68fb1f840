/*
 * Turns JSON values into indented UTF-8 text in one growing buffer. Every value and key first
 * passes through `beforeValue`, which decides on comma, line break and indent from two pieces of
 * shared state: the stack `m_empty` and the flag `m_afterKey`. Strings then go through a table
 * lookup per UTF-16 unit, with one path per escaping mode. Calls must nest properly: each Begin
 * needs its matching End, and within an object each `Key` is followed by exactly one value.
 */
#include "core/jsonwriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace vintrell::core {

namespace {

// What each Basic Latin character becomes inside a string: 0 itself, 1 a short escape, 2 \uXXXX.
template<JsonWriter::Escaping escaping>
constexpr std::array<std::uint8_t, 128> escapeTable = [] {
    std::array<std::uint8_t, 128> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = 2;
    table[0x7F] = 2;
    // Must come after the loop over the control characters: '\n' is first set to 2 there and only
    // here lowered to 1.
    for (const char c : {'\\', '\n', '\r', '\t', '\b', '\f'})
        table[std::uint8_t(c)] = 1;
    if constexpr (escaping == JsonWriter::Escaping::Ascii) {
        for (const char c : {'"', '&', '\'', '+', '<', '>', '`'})
            table[std::uint8_t(c)] = 2;
    } else {
        table[std::uint8_t('"')] = 1;
    }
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
    case u'"': return '"';
    default: return '\\';
    }
}

char *writeEscape(char *out, char16_t unit, std::uint8_t kind)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    *out++ = '\\';
    if (kind == 1) {
        *out++ = shortEscape(unit);
        return out;
    }
    *out++ = 'u';
    *out++ = digits[(unit >> 12) & 0xF];
    *out++ = digits[(unit >> 8) & 0xF];
    *out++ = digits[(unit >> 4) & 0xF];
    *out++ = digits[unit & 0xF];
    return out;
}

// Escapes `count` UTF-16 units (or ASCII bytes) into the buffer at `out`, which has room for six
// bytes a unit; returns the end of what was written.
template<typename Unit>
char *escapeAsciiInto(char *out, const Unit *units, qsizetype count)
{
    const auto &table = escapeTable<JsonWriter::Escaping::Ascii>;
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = char16_t(units[i]);
        const std::uint8_t kind = unit < 0x80 ? table[unit] : 2;
        if (kind == 0)
            *out++ = char(unit);
        else
            out = writeEscape(out, unit, kind);
    }
    return out;
}

void appendAscii(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    // Grows to the worst case, six bytes a unit plus two quotes, so the loop needs no bounds
    // checks. For "aé" that is 14 bytes, of which 9 are used; the last resize cuts off the rest.
    out.resize(start + 6 * text.size() + 2);
    // Taken only after the resize, which may move the buffer.
    char *cursor = out.data() + start;
    *cursor++ = '"';
    cursor = escapeAsciiInto(cursor, reinterpret_cast<const char16_t *>(text.utf16()), text.size());
    *cursor++ = '"';
    out.resize(cursor - out.constData());
}

// Everything above Basic Latin stays itself in UTF-8, except the C1 controls, which an editor
// does not show.
void appendReadable(QByteArray &out, QStringView text)
{
    const auto &table = escapeTable<JsonWriter::Escaping::Readable>;
    out.append('"');
    qsizetype runStart = 0;
    // Converts a run of unescaped units in one go. Runs break only at escaped units, and no
    // surrogate is one, so a surrogate pair is never split between two conversions.
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            out.append(text.sliced(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const std::uint8_t kind = unit < 0x80 ? table[unit] : (unit <= 0x9F ? 2 : 0);
        if (kind == 0)
            continue;
        flush(i);
        char escape[6];
        out.append(escape, writeEscape(escape, unit, kind) - escape);
        // For a, line feed, b: the run "a" is flushed, \n is written, and the next run starts at
        // index 2, leaving "b" to the flush after the loop.
        runStart = i + 1;
    }
    flush(text.size());
    out.append('"');
}

} // namespace

JsonWriter::JsonWriter(Escaping escaping, qsizetype sizeHint) : m_escaping(escaping)
{
    m_out.reserve(sizeHint);
}

QByteArray JsonWriter::Write(const JsonValue &value)
{
    JsonWriter writer(Escaping::Readable);
    writer.Value(value);
    writer.m_out.append('\n');
    return writer.Take();
}

void JsonWriter::beforeValue()
{
    // `Key` has already written the separator and indent, so the value stays on the key's line.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // Outside any container there is nothing to separate or indent.
    if (m_empty.empty())
        return;
    if (!m_empty.back())
        m_out.append(',');
    m_empty.back() = false;
    m_out.append('\n');
    // With two containers open, the item is indented by four spaces.
    m_out.append(qsizetype(m_empty.size() * 2), ' ');
}

// Needs an open container. Popping before the indent is computed puts the bracket at the level of
// the line that opened it; an empty container gets no line break.
void JsonWriter::close(char bracket)
{
    const bool empty = m_empty.back();
    m_empty.pop_back();
    if (!empty) {
        m_out.append('\n');
        m_out.append(qsizetype(m_empty.size() * 2), ' ');
    }
    m_out.append(bracket);
}

void JsonWriter::BeginObject()
{
    beforeValue();
    m_out.append('{');
    // Pushed after `beforeValue`, so that the brace itself is placed by the enclosing container's
    // state.
    m_empty.push_back(true);
}

void JsonWriter::EndObject()
{
    close('}');
}

void JsonWriter::BeginArray()
{
    beforeValue();
    m_out.append('[');
    m_empty.push_back(true);
}

void JsonWriter::EndArray()
{
    close(']');
}

void JsonWriter::Key(QStringView name)
{
    beforeValue();
    appendText(name);
    m_out.append(": ", 2);
    // Set last, since `beforeValue` above would otherwise take the key for a member's value.
    m_afterKey = true;
}

void JsonWriter::String(QStringView text)
{
    beforeValue();
    appendText(text);
}

void JsonWriter::appendText(QStringView text)
{
    // Text that is not valid UTF-16 (a lone surrogate) is written as its UTF-8 form reads back,
    // as the desktop store files have always been written; the readable form gets the same
    // from its UTF-8 encoding.
    if (m_escaping == Escaping::Ascii && std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isSurrogate(); }))
        AppendQuoted(m_out, QString::fromUtf8(text.toUtf8()), m_escaping);
    else
        AppendQuoted(m_out, text, m_escaping);
}

void JsonWriter::NumberText(QStringView jsonText)
{
    beforeValue();
    m_out.append(jsonText.toUtf8());
}

void JsonWriter::Boolean(bool value)
{
    beforeValue();
    m_out.append(value ? "true" : "false");
}

void JsonWriter::Null()
{
    beforeValue();
    m_out.append("null", 4);
}

// Recurses once per nesting level, so stack use grows with the depth of the value.
void JsonWriter::Value(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::Null: Null(); return;
    case JsonValue::Kind::Boolean: Boolean(value.boolean()); return;
    case JsonValue::Kind::Number: NumberText(value.text()); return;
    case JsonValue::Kind::String: String(value.text()); return;
    case JsonValue::Kind::Array:
        BeginArray();
        for (const JsonValue &element : value.elements())
            Value(element);
        EndArray();
        return;
    case JsonValue::Kind::Object:
        BeginObject();
        for (const JsonMember &member : value.members()) {
            Key(member.name);
            Value(member.value);
        }
        EndObject();
        return;
    }
    Null();
}

QByteArray JsonWriter::Take()
{
    // Forgets open containers without closing them, so the next value starts at top level; the
    // escaping mode stays.
    m_empty.clear();
    m_afterKey = false;
    return std::exchange(m_out, QByteArray());
}

void JsonWriter::AppendQuoted(QByteArray &out, QStringView text, Escaping escaping)
{
    if (escaping == Escaping::Ascii)
        appendAscii(out, text);
    else
        appendReadable(out, text);
}

} // namespace vintrell::core

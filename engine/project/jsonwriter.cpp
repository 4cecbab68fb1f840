/*
 * Renders a JSON value tree as indented text by recursion, one call for each nested value. The
 * whole document is built in one string that the helpers append to, and it is converted to UTF-8
 * once at the end. The nesting level is passed down rather than stored, so nothing is kept between
 * calls.
 */
#include "engine/project/jsonwriter.h"

namespace vintrell::engine {

namespace {

// Used for both member names and string values, so the two are escaped alike.
void writeString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        default:
            // C0 and C1 controls and DEL: invisible in an editor, so they are spelled out.
            if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F))
                out += QLatin1String("\\u") + QString::number(unit, 16).toUpper().rightJustified(4, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

void indent(QString &out, int level)
{
    out += QString(level * 2, QLatin1Char(' '));
}

// Writes no indent before the value and no line end after it; the caller places both. That lets a
// member's value follow its name on the same line.
void writeValue(QString &out, const JsonValue &value, int level)
{
    switch (value.kind()) {
    case JsonValue::Kind::Null:
        out += QLatin1String("null");
        return;
    case JsonValue::Kind::Boolean:
        out += value.boolean() ? QLatin1String("true") : QLatin1String("false");
        return;
    case JsonValue::Kind::Number:
        // The number's own text is copied, so no digits are lost through a conversion.
        out += value.text();
        return;
    case JsonValue::Kind::String:
        writeString(out, value.text());
        return;
    case JsonValue::Kind::Array: {
        // Without this case an empty array would be spread over several lines.
        if (value.elements().empty()) {
            out += QLatin1String("[]");
            return;
        }
        out += QLatin1String("[\n");
        bool first = true;
        for (const JsonValue &element : value.elements()) {
            // The comma goes before each element but the first, so none trails the last one.
            if (!first)
                out += QLatin1String(",\n");
            first = false;
            indent(out, level + 1);
            writeValue(out, element, level + 1);
        }
        out += QLatin1Char('\n');
        // The closing bracket lines up with the line that opened the array, one level less than
        // its elements.
        indent(out, level);
        out += QLatin1Char(']');
        return;
    }
    case JsonValue::Kind::Object: {
        if (value.members().empty()) {
            out += QLatin1String("{}");
            return;
        }
        out += QLatin1String("{\n");
        bool first = true;
        for (const JsonMember &member : value.members()) {
            if (!first)
                out += QLatin1String(",\n");
            first = false;
            indent(out, level + 1);
            writeString(out, member.name);
            out += QLatin1String(": ");
            writeValue(out, member.value, level + 1);
        }
        out += QLatin1Char('\n');
        indent(out, level);
        out += QLatin1Char('}');
        return;
    }
    }
}

} // namespace

QByteArray JsonWriter::Write(const JsonValue &value)
{
    QString out;
    writeValue(out, value, 0);
    out += QLatin1Char('\n');
    return out.toUtf8();
}

} // namespace vintrell::engine

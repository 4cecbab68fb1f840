#pragma once

#include "core/jsonvalue.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringView>

#include <vector>

namespace vintrell::core {

/// The one writer of the JSON files this system stores, piece by piece straight into one UTF-8
/// buffer: two spaces of indent per level, one member or element a line, ": " after a name, "{}"
/// and "[]" for empty containers, "\n" line breaks, members in the order they are written and
/// numbers as their own text. A member is a `Key` followed by one value; an array takes values
/// directly. Only the escaping of strings differs between the files (see `Escaping`).
class JsonWriter
{
public:
    enum class Escaping {
        /// For files people read and edit: only the quotation mark, the reverse solidus and C0
        /// and C1 controls and DEL are escaped, so letters of any script and "<", ">", "&", "'"
        /// stay as they are.
        Readable,
        /// As the desktop store files have always been written: every UTF-16 unit outside
        /// printable Basic Latin, and the HTML-sensitive `"` `&` `'` `+` `<` `>` and "`", become
        /// \uXXXX with upper-case hex digits; "\\" and the common control characters take their
        /// short forms.
        Ascii,
    };

    /// `sizeHint`: bytes to reserve up front.
    explicit JsonWriter(Escaping escaping, qsizetype sizeHint = 0);

    /// The text of a value as a person edits it: `Readable`, and one "\n" at the end.
    static QByteArray Write(const JsonValue &value);

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(QStringView name);
    void String(QStringView text);
    /// A JSON number put down exactly as given.
    void NumberText(QStringView jsonText);
    void Boolean(bool value);
    void Null();
    /// A whole value and everything in it.
    void Value(const JsonValue &value);

    /// The text so far; the writer is empty afterwards.
    QByteArray Take();

    /// Appends `text` as a JSON string literal, quotes included.
    static void AppendQuoted(QByteArray &out, QStringView text, Escaping escaping);

private:
    void beforeValue();
    void close(char bracket);
    void appendText(QStringView text);

    Escaping m_escaping;
    QByteArray m_out;
    // Per open container: whether nothing has been written in it yet.
    std::vector<bool> m_empty;
    bool m_afterKey = false;
};

} // namespace vintrell::core

#pragma once

#include "core/error.h"
#include "core/jsonvalue.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QStringList>

namespace vintrell::core {

/// A JSON text that cannot be read, or a value of the wrong shape for what reads it. Carries
/// where: the line and the column (both from 1, the column in UTF-8 bytes of its line) of the
/// token where reading stopped, and the path of the value there ("$.tables['dbo.A'].rows").
class JsonReadError : public core::Error
{
public:
    JsonReadError(QString message, int line, int column, QString path, bool atStart = false);

    int line() const noexcept { return m_line; }
    int column() const noexcept { return m_column; }
    const QString &path() const noexcept { return m_path; }
    /// The text's first token cannot begin any JSON value: the text is not JSON at all.
    bool atStart() const noexcept { return m_atStart; }
    QString typeName() const override { return QStringLiteral("JsonException"); }

private:
    int m_line;
    int m_column;
    QString m_path;
    bool m_atStart;
};

/// The one reader of the JSON files this system stores. `Read` takes JSON written by hand:
/// `//` and `/* */` comments are skipped and one comma may follow the last member or element.
/// Everything else keeps to the JSON grammar: no quoted or leading-zero numbers, no NaN, no
/// single quotes, no control characters inside strings, no unpaired surrogate escapes.
/// `ReadPlain` takes only plain JSON, for files that only the program writes. Containers nest at
/// most `MaxDepth` deep, so a hostile text fails before it can exhaust the stack.
class JsonReader
{
public:
    static constexpr int MaxDepth = 64;

    /// The one value of a UTF-8 text (a leading byte-order mark is skipped). JsonReadError
    /// for anything that is not exactly one JSON value with white space and comments around it.
    static JsonValue Read(QByteArrayView utf8);
    /// As `Read`, but a comment, a comma before a closing bracket, or a string that is not
    /// well-formed UTF-8 fails too: exactly one plain JSON value with white space around it.
    static JsonValue ReadPlain(QByteArrayView utf8);

    /// Path notation of the reader's failures: "$", then ".name" for a member (or "['name']"
    /// when the name holds a character that would make the dotted form ambiguous) and "[i]"
    /// for an array element.
    static QString AppendName(const QString &path, const QString &name);
    static QString AppendIndex(const QString &path, qsizetype index);
};

} // namespace vintrell::core

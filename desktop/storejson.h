#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <QtCore/QStringView>

#include <nlohmann/json.hpp>

#include <vector>

namespace vintrell::desktop {

/// The one JSON writer of the desktop store files ("desktop.json", the saved fills): members in
/// the order they were added, two spaces a level, "\n" line breaks, nulls written out, nothing
/// after the closing brace. Strings are escaped as the files have always been written: every
/// UTF-16 unit outside printable Basic Latin, and the HTML-sensitive `"` `&` `'` `+` `<` `>`
/// and "`", become \uXXXX with upper-case hex digits; "\\" and the common control characters
/// take their short forms.
class StoreJson
{
public:
    /// The indented text of a document, as UTF-8 bytes.
    static QByteArray Write(const nlohmann::ordered_json &document);
    /// One string as a JSON string literal, quotes included.
    static QString Quote(const QString &text);
    /// A number that `Write` puts down exactly as `jsonText` (a JSON number the caller made), so
    /// a decimal keeps every digit and its scale, which a double would not.
    static nlohmann::ordered_json Number(const QString &jsonText);
};

/// `StoreJson`'s layout written piece by piece straight into one UTF-8 buffer, for callers whose
/// documents are large enough that building an `ordered_json` first would cost more than the
/// writing. A member is a `Key` followed by one value; an array takes values directly. The text is
/// byte for byte what `StoreJson::Write` gives for the same document.
class StoreJsonWriter
{
public:
    /// `sizeHint`: bytes to reserve up front.
    explicit StoreJsonWriter(qsizetype sizeHint = 0);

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
    /// Any document or part of one, as `StoreJson::Write` writes it.
    void Value(const nlohmann::ordered_json &value);

    /// The text so far; the writer is empty afterwards.
    QByteArray Take();

    /// Appends `text` as a JSON string literal, quotes included, escaped as `StoreJson::Quote`.
    static void AppendQuoted(QByteArray &out, QStringView text);

private:
    void beforeValue();
    void close(char bracket);
    void appendText(QStringView text);

    QByteArray m_out;
    // Per open container: whether nothing has been written in it yet.
    std::vector<bool> m_empty;
    bool m_afterKey = false;
};

} // namespace vintrell::desktop

#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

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

} // namespace vintrell::desktop

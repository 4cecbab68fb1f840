#pragma once

#include "core/jsonwriter.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <nlohmann/json.hpp>

namespace vintrell::desktop {

/// Documents built as `ordered_json` in the text of the desktop store files ("desktop.json", the
/// saved fills): `core::JsonWriter`'s layout with `Escaping::Ascii`, members in the order they were
/// added, nulls written out, nothing after the closing brace.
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

/// The store files' writer piece by piece, which also takes `ordered_json` values: the text is
/// byte for byte what `StoreJson::Write` gives for the same document.
class StoreJsonWriter : public core::JsonWriter
{
public:
    /// `sizeHint`: bytes to reserve up front.
    explicit StoreJsonWriter(qsizetype sizeHint = 0);

    using core::JsonWriter::Value;
    /// Any document or part of one, as `StoreJson::Write` writes it.
    void Value(const nlohmann::ordered_json &value);
};

} // namespace vintrell::desktop

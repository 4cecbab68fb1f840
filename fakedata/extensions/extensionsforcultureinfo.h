#pragma once

#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QString>

#include <optional>

namespace vintrell::fakedata {

/// Chooses the locale document for a culture ("en-US" -> "en_US", "fr-BE" -> "fr").
class ExtensionsForCultureInfo
{
public:
    /// Culture names whose locale code is not their own name: "cs" -> "cz", "nb" -> "nb_NO", ...
    static const QHash<QString, QString> &Lookup();

    /// A locale code that has a document, or none. cultureName is a culture name such as
    /// "en-US" or "zh-Hant-HK"; the empty name is the invariant culture.
    static std::optional<QString> ToSemblaLocale(const QString &cultureName);
    /// The same for a QLocale (its language and territory; the C locale is the invariant one).
    static std::optional<QString> ToSemblaLocale(const QLocale &culture);

    /// `Lookup` of the culture name, else of its language, else the name with "-" made "_".
    static QString Normalize(const QString &cultureName);
};

} // namespace vintrell::fakedata

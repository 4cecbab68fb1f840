#pragma once

#include "fakedata/bson/barray.h"
#include "fakedata/bson/bobject.h"
#include "fakedata/bson/bvalue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace vintrell::fakedata {

/// The locale database: the 50 embedded locale documents, decoded on first use and kept for the
/// life of the process, and lookups by category and dotted path with a fallback locale.
/// Any thread may call it. Values handed out are the cached ones: callers must not change them.
class Database
{
public:
    /// The resource name of a locale document, "{0}" standing for the locale code.
    static const QString ResourceNameFormat;

    /// The codes of all embedded locale documents, in the order of the locale table.
    static QStringList GetAllLocales();
    /// True when the code is one of the table's codes (exact, case-sensitive) and its document
    /// is embedded. Decodes nothing.
    static bool LocaleResourceExists(const QString &locale);
    /// The resource name for a code ("Sembla.data.en.locale.bson").
    static QString GetLocaleResourceName(const QString &locale);
    /// The locale's document, decoded anew. Fails with core::Error for a code without a
    /// document and with BsonError for a document the codec rejects.
    static BObjectPtr DeserializeLocale(const QString &locale);
    /// The cached root object of the locale, decoded on its first use. Two threads asking for
    /// the same locale at once receive the same object.
    static BObjectPtr GetLocale(const QString &locale);
    /// Decodes the locale again and replaces its cache entry.
    static void ResetLocale(const QString &locale);
    /// A number that changes whenever `ResetLocale` replaces a document: a cache of looked-up
    /// values that saw another number is stale.
    static quint64 Generation();
    /// The value at category + dotted path below the root, or null: a missing member, an empty
    /// or missing segment and a step through anything but an object all give null.
    static BValuePtr Select(const QString &category, const QString &path,
                            const BValuePtr &localeRoot);
    /// Select in the locale's document; when null, Select in the fallback's. A null fallback
    /// with a value missing in the locale fails with core::ArgumentError.
    static BValuePtr Get(const QString &category, const QString &path,
                         const QString &locale = QStringLiteral("en"),
                         const QString &localeFallback = QStringLiteral("en"));
    /// True when Select finds the value in the locale, or (when fallbackLocale is not null) in
    /// the fallback.
    static bool HasKey(const QString &category, const QString &path, const QString &locale,
                       const QString &fallbackLocale = QStringLiteral("en"));
};

} // namespace vintrell::fakedata

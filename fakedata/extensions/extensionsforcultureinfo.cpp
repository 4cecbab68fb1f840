/*
 * Turns a culture name into the code of a locale document that exists. The QLocale overload
 * rewrites its name with hyphens and hands over to the string overload. That one normalizes the
 * name, tries the full code, then tries the part before the first underscore. No document for
 * either gives an empty optional.
 */
#include "fakedata/extensions/extensionsforcultureinfo.h"

#include "fakedata/database.h"

namespace vintrell::fakedata {

const QHash<QString, QString> &ExtensionsForCultureInfo::Lookup()
{
    static const QHash<QString, QString> lookup{
        {QStringLiteral("cs"), QStringLiteral("cz")},    {QStringLiteral("en-IN"), QStringLiteral("en_IND")},
        {QStringLiteral("ka"), QStringLiteral("ge")},    {QStringLiteral("id"), QStringLiteral("id_ID")},
        {QStringLiteral("nb"), QStringLiteral("nb_NO")}, {QStringLiteral("nn"), QStringLiteral("nb_NO")},
        {QStringLiteral("no"), QStringLiteral("nb_NO")},
    };
    return lookup;
}

QString ExtensionsForCultureInfo::Normalize(const QString &cultureName)
{
    const auto &lookup = Lookup();
    if (const auto it = lookup.constFind(cultureName); it != lookup.constEnd())
        return *it;
    // The language is the first part of the name; the invariant culture has none.
    const QString language = cultureName.section(u'-', 0, 0);
    // The full name was tried first so that "en-IN" gets its own entry, while "nb-NO" is found
    // here through "nb".
    if (const auto it = lookup.constFind(language); !language.isEmpty() && it != lookup.constEnd())
        return *it;
    QString code = cultureName;
    return code.replace(u'-', u'_');
}

std::optional<QString> ExtensionsForCultureInfo::ToSemblaLocale(const QString &cultureName)
{
    QString code = Normalize(cultureName);
    if (Database::LocaleResourceExists(code))
        return code;
    // Cutting at the first underscore drops script and territory together: "zh_Hant_HK" is retried
    // as "zh". A code without an underscore is looked up a second time unchanged.
    if (const qsizetype underscore = code.indexOf(u'_'); underscore >= 0)
        code = code.left(underscore);
    if (Database::LocaleResourceExists(code))
        return code;
    return std::nullopt;
}

std::optional<QString> ExtensionsForCultureInfo::ToSemblaLocale(const QLocale &culture)
{
    if (culture.language() == QLocale::C)
        return ToSemblaLocale(QString());
    // QLocale names its culture "language_TERRITORY"; culture names join the parts with "-".
    return ToSemblaLocale(culture.name().replace(u'_', u'-'));
}

} // namespace vintrell::fakedata

#include "fakedata/utils.h"

#include "fakedata/extensions/extensionsforstring.h"

namespace vintrell::fakedata {

const QRegularExpression &Utils::SlugifyRegex()
{
    static const QRegularExpression regex(QStringLiteral("[^a-zA-Z0-9\\.\\-_]+"));
    return regex;
}

QString Utils::Slugify(const QString &txt)
{
    QString slug = txt;
    slug.replace(u' ', u'-');
    slug = ExtensionsForString::RemoveDiacritics(slug);
    // The pattern is a single character class: it cannot hit PCRE2's match limits, so no
    // character it should remove survives an engine failure.
    slug.remove(SlugifyRegex());
    return slug;
}

QString Utils::Slashify(const QStringList &parts, const QString &separator)
{
    return parts.join(separator);
}

} // namespace vintrell::fakedata

#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace vintrell::fakedata {

/// Text helpers of the data sets: URL-safe slugs and joined paths.
class Utils
{
public:
    /// Every run of characters that a slug may not hold, compiled once.
    static const QRegularExpression &SlugifyRegex();

    /// Blanks become "-", diacritics are removed, and every character that is not an ASCII
    /// letter, digit, ".", "-" or "_" is dropped; letter case is kept.
    static QString Slugify(const QString &txt);
    /// The parts joined with separator.
    static QString Slashify(const QStringList &parts, const QString &separator = QStringLiteral("/"));
};

} // namespace vintrell::fakedata

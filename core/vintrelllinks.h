#pragma once

#include <QtCore/QString>

namespace vintrell::core {

/// Links the windows open with the system's launcher.
class VintrellLinks
{
public:
    /// The support address. A setting of the maker; it stays fixed once released.
    static QString SupportAddress() { return QStringLiteral("support@vintrell.example"); }

    /// The product's web site, shown by the about dialog. A setting of the maker beside the
    /// support address; a placeholder until the release names the real site.
    static QString WebsiteAddress() { return QStringLiteral("https://vintrell.example"); }

    /// "mailto:" and the support address; with a subject that is not empty or white space
    /// only, followed by "?subject=" and the trimmed subject, percent-encoded as a URI data
    /// component (UTF-8, upper-case hexadecimal, "%20" for a space).
    static QString SupportMail(const QString &subject = QString());
};

} // namespace vintrell::core

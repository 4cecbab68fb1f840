/*
 * Reduces the application's version string to three numbers, or to a fallback word for display.
 */
#include "desktop/appinfo.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QVersionNumber>

namespace vintrell::desktop {

std::optional<QString> AppInfo::Version()
{
    const QString text = QCoreApplication::applicationVersion().trimmed();
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &end);
    // Trailing text stops the parse early, so "1.2-beta" gives nothing, while "1.2" passes and
    // becomes "1.2.0".
    if (text.isEmpty() || version.isNull() || end != text.size())
        return std::nullopt;
    return QStringLiteral("%1.%2.%3").arg(version.majorVersion()).arg(version.minorVersion()).arg(version.microVersion());
}

QString AppInfo::VersionText()
{
    return Version().value_or(QStringLiteral("unknown"));
}

} // namespace vintrell::desktop

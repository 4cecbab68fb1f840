/*
 * Logs a failure and reduces it to the line shown on screen. The overload for an exception pointer
 * rethrows it to learn its type and passes a `std::exception` on to the other, which does the
 * logging.
 */
#include "desktop/errortext.h"

#include "core/diagnosticlog.h"
#include "core/httpmessage.h"

#include <QtCore/QStringList>

namespace vintrell::desktop {

namespace {

const QString kArea = QStringLiteral("Screen");
const QString kText = QStringLiteral("What the screen shows");
const QString kUnknown = QStringLiteral("Something failed that the app did not expect.");

// Splitting even an empty message gives one line, so `constFirst` has something to return.
QString cloudLine(const QString &message)
{
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    if (!message.contains(QStringLiteral("ForbiddenByFirewall")))
        return lines.constFirst();
    static const QString prefix = QStringLiteral("Client address:");
    for (const QString &line : std::as_const(lines)) {
        if (line.startsWith(prefix))
            return QStringLiteral("The vault's firewall blocks your address %1. Add it under the vault's "
                                  "Networking, or use an allowed network.")
                .arg(line.mid(prefix.size()).trimmed());
    }
    return QStringLiteral("The vault's firewall blocks your network. Add your address under the vault's "
                          "Networking, or use an allowed network.");
}

} // namespace

QString ErrorText::Short(const std::exception &error) noexcept
{
    try {
        core::DiagnosticLog::Error(kArea, kText, error);
        const auto *http = dynamic_cast<const core::HttpRequestException *>(&error);
        // Only a refusal by status has its message shortened; other kinds keep theirs whole.
        if (http && http->kind() == core::HttpRequestException::Kind::Status)
            return cloudLine(http->message());
        return core::messageOf(error);
    } catch (...) {
        // Reached also when the logging itself throws, as nothing may leave a `noexcept` function.
        return kUnknown;
    }
}

QString ErrorText::Short(std::exception_ptr error) noexcept
{
    try {
        if (!error)
            return kUnknown;
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return Short(failure);
    } catch (...) {
        try {
            core::DiagnosticLog::Error(kArea, kText, core::Error(QStringLiteral("A failure of an unknown type.")));
        } catch (...) {
        }
        return kUnknown;
    }
}

} // namespace vintrell::desktop

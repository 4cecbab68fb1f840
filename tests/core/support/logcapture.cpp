/*
 * Switches the process-wide diagnostics log to a temporary folder, then rebuilds its entries from
 * the file's lines on each call. Creating a second capture turns the log off under the first, so
 * keep one alive at a time.
 */
#include "tests/core/support/logcapture.h"

#include "core/diagnosticlog.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QRegularExpression>

#include <stdexcept>

namespace vintrell::testing {

LogCapture::LogCapture()
{
    core::DiagnosticLog::TurnOff();
    const auto path = core::DiagnosticLog::TurnOn(m_folder.path());
    if (!path)
        throw std::runtime_error("the diagnostics log did not turn on");
    m_path = *path;
}

LogCapture::~LogCapture()
{
    core::DiagnosticLog::TurnOff();
}

QStringList LogCapture::Entries() const
{
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z (\\[.*)$"));
    QStringList entries;
    const QStringList lines = ReadText(m_path).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        QString line = raw;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A stamped line starts an entry, kept from its "[" on. Other lines join the entry before
        // them; blank lines, and lines ahead of the first stamp, are dropped.
        const auto match = stamp.match(line);
        if (match.hasMatch())
            entries.append(match.captured(1));
        else if (!entries.isEmpty() && !line.isEmpty())
            entries.last() += QLatin1Char('\n') + line;
    }
    return entries;
}

QStringList LogCapture::Entries(const QString &area) const
{
    QStringList result;
    // The closing bracket keeps area "Net" from matching "[Network] text".
    const QString prefix = QLatin1Char('[') + area + QStringLiteral("] ");
    for (const QString &entry : Entries()) {
        if (entry.startsWith(prefix))
            result.append(entry.mid(prefix.size()));
    }
    return result;
}

} // namespace vintrell::testing

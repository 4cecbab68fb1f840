/*
 * Turns a failure into the text of a crash report. The public overloads narrow their input step by
 * step: a flag becomes a place, an exception pointer is rethrown to reach the exception object,
 * and the file-local builder then writes the lines. The whole text is scrubbed as the last step,
 * so the system details and the failure's description pass through the same scrubber.
 */
#include "desktop/crashreport.h"

#include "core/diagnosticlog.h"
#include "core/error.h"
#include "core/secretscrubber.h"
#include "core/vintrelllinks.h"

#include <QtCore/QSysInfo>

namespace vintrell::desktop {

namespace {

// The platform's line break, which ends line 6 and the description.
const QString kLineBreak = QStringLiteral("\n");

} // namespace

QString CrashReport::ArchitectureName(const QString &qtArchitecture)
{
    if (qtArchitecture == u"x86_64")
        return QStringLiteral("X64");
    if (qtArchitecture == u"arm64")
        return QStringLiteral("Arm64");
    if (qtArchitecture == u"i386")
        return QStringLiteral("X86");
    if (qtArchitecture == u"arm")
        return QStringLiteral("Arm");
    // A name not listed above, such as "riscv64", is reported unchanged.
    return qtArchitecture;
}

namespace {

QString whereText(CrashReport::Where where)
{
    switch (where) {
    case CrashReport::Where::KeptGoing:
        return QStringLiteral("the screen's thread; the app kept going");
    case CrashReport::Where::StartUp:
        return QStringLiteral("the start-up; the app could not open");
    case CrashReport::Where::HadToClose:
        break;
    }
    // HadToClose arrives here through its break; standing after the switch, this return also
    // covers a value outside the enum.
    return QStringLiteral("a background thread; the app had to close");
}

QString build(const QString &appName, const std::exception &error, const core::DateTimeOffset &when,
              CrashReport::Where where, std::optional<QString> version)
{
    // TurnOn answers the current file's path when the log is on and changes nothing.
    const std::optional<QString> log = core::DiagnosticLog::IsOn() ? core::DiagnosticLog::TurnOn() : std::nullopt;
    QString text;
    text += appName + QLatin1Char(' ') + version.value_or(QStringLiteral("unknown")) + QLatin1Char('\n');
    text += QStringLiteral("When: ") + when.ToString(u"yyyy-MM-dd HH:mm:ss zzz") + QLatin1Char('\n');
    text += QStringLiteral("System: ") + QSysInfo::prettyProductName() + QStringLiteral(" (")
        + CrashReport::ArchitectureName(QSysInfo::currentCpuArchitecture()) + QStringLiteral("), Qt ")
        + QString::fromLatin1(qVersion()) + QLatin1Char('\n');
    text += QStringLiteral("Where: ") + whereText(where) + QLatin1Char('\n');
    text += QStringLiteral("Diagnostics log: ") + log.value_or(QStringLiteral("off")) + QLatin1Char('\n');
    text += QStringLiteral("Support: ") + core::VintrellLinks::SupportAddress() + kLineBreak;
    text += kLineBreak;
    text += core::DiagnosticLog::Describe(error) + kLineBreak;
    return core::SecretScrubber::Scrub(text);
}

} // namespace

QString CrashReport::Build(const QString &appName, const std::exception &error, const core::DateTimeOffset &when,
                           bool keptGoing, std::optional<QString> version)
{
    return build(appName, error, when, keptGoing ? Where::KeptGoing : Where::HadToClose, std::move(version));
}

QString CrashReport::Build(const QString &appName, std::exception_ptr error, const core::DateTimeOffset &when,
                           bool keptGoing, std::optional<QString> version)
{
    // The scoped enum does not convert to bool, so this call picks the overload that takes a place
    // and cannot recurse into itself.
    return Build(appName, std::move(error), when, keptGoing ? Where::KeptGoing : Where::HadToClose,
                 std::move(version));
}

QString CrashReport::Build(const QString &appName, std::exception_ptr error, const core::DateTimeOffset &when,
                           Where where, std::optional<QString> version)
{
    try {
        // Rethrowing a null pointer is undefined behaviour, so a null skips the rethrow and
        // reaches the generic description below.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        // Built inside the handler, where the exception object is certain to be alive for the
        // reference passed on.
        return build(appName, failure, when, where, std::move(version));
    } catch (...) {
    }
    // Reached for a null pointer and for thrown values of other types, such as an int, so the
    // caller still gets a full report.
    return build(appName, core::Error(QStringLiteral("A failure that is not a standard exception.")), when, where,
                 std::move(version));
}

} // namespace vintrell::desktop

/*
 * Gets an access token by running the command-line tool as a child process and reading its JSON
 * answer. GetTokenAsync checks the request, finds the program, starts it in its own process group
 * and awaits its end under a time limit, with a cancel callback that kills the group. The outcome
 * is then sorted in a fixed order: cancelled, timed out, failed, and last a zero exit code, whose
 * output goes to ParseAnswer.
 */
#include "core/azureclicredential.h"

#include "core/authenticationerrors.h"
#include "core/detail/entranames.h"
#include "core/secretscrubber.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <qcoro/qcoroprocess.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

namespace vintrell::core {

namespace {

// Leaves deletion to the event loop, because the coroutine can be resumed from inside one of the
// process's own signals, where the sender must not be deleted at once.
struct LaterDeleter
{
    void operator()(QProcess *process) const { process->deleteLater(); }
};

// A negative pid addresses the whole process group. The guard matters because QProcess reports 0
// when nothing runs, and kill with 0 would signal this application's own group.
void killGroup(qint64 pid)
{
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
}

[[noreturn]] void unreadable()
{
    throw AuthenticationFailedException(
        QStringLiteral("The Azure command-line tool gave an answer that could not be read."));
}

// Skips blank lines and trims the one it returns, so an empty error stream still gives the message
// some text.
QString firstLine(const QByteArray &text)
{
    for (const QByteArray &line : text.split('\n')) {
        const QString trimmed = QString::fromUtf8(line).trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QStringLiteral("no details");
}

} // namespace

AzureCliCredential::AzureCliCredential(AzureSettings settings)
    : m_settings(std::move(settings))
{
}

QStringList AzureCliCredential::Arguments(const TokenRequestContext &context)
{
    QStringList arguments = {QStringLiteral("account"), QStringLiteral("get-access-token"),
                             QStringLiteral("--output"), QStringLiteral("json"),
                             QStringLiteral("--scope"), context.scopes.value(0)};
    // A tenant of only spaces counts as none and adds no option.
    if (!context.tenantId.trimmed().isEmpty())
        arguments << QStringLiteral("--tenant") << context.tenantId;
    return arguments;
}

AccessToken AzureCliCredential::ParseAnswer(const QByteArray &json)
{
    const nlohmann::json answer = nlohmann::json::parse(json.cbegin(), json.cend(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        unreadable();
    const auto token = answer.find("accessToken");
    if (token == answer.end() || !token->is_string() || token->get<std::string>().empty())
        unreadable();
    AccessToken result;
    result.token = QString::fromStdString(token->get<std::string>());
    // A count beyond the signed range is as unreadable as a missing one.
    if (const auto epoch = answer.find("expires_on");
        epoch != answer.end() && epoch->is_number_integer()
        && (!epoch->is_number_unsigned() || epoch->get<std::uint64_t>() <= std::uint64_t(INT64_MAX))) {
        result.expiresOn = QDateTime::fromSecsSinceEpoch(epoch->get<qint64>(), Qt::UTC);
    } else if (const auto local = answer.find("expiresOn"); local != answer.end() && local->is_string()) {
        // Older versions give only the local time, with microseconds.
        const QString text = QString::fromStdString(local->get<std::string>()).left(19);
        // The 19 characters kept are exactly "yyyy-MM-dd HH:mm:ss", so the fraction is gone; the
        // text is read as local time, then turned into UTC.
        result.expiresOn = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUTC();
    }
    // Catches a missing expiry as well as text that did not parse, since each leaves an invalid
    // QDateTime.
    if (!result.expiresOn.isValid())
        unreadable();
    return result;
}

QCoro::Task<AccessToken> AzureCliCredential::GetTokenAsync(TokenRequestContext context, CancellationToken cancel)
{
    detail::RequireValidRequest(context);
    if (context.scopes.size() != 1)
        throw ArgumentError(QStringLiteral("Scopes"),
                            QStringLiteral("The Azure command-line tool gives a token for one scope at a time."));
    cancel.throwIfCancellationRequested();

    const QString notInstalled = QStringLiteral(
        "The Azure command-line tool (az) was not found. Install it and run az login, or sign in with the browser.");
    const QString program = QStandardPaths::findExecutable(m_settings.cliProgram);
    if (program.isEmpty())
        throw CredentialUnavailableException(notInstalled);

    std::unique_ptr<QProcess, LaterDeleter> process(new QProcess());
    // A group of its own, so that a time-out or a cancel ends the tool's children too.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->setProgram(program);
    process->setArguments(Arguments(context));
    const bool started = co_await qCoro(*process).start();
    if (!started)
        throw CredentialUnavailableException(notInstalled);
    const qint64 pid = process->processId();
    // The callback captures the number and not the process object, as it runs on whichever thread
    // cancels. If the cancel has already come, it runs right here.
    auto registration = cancel.onCancelled([pid] { killGroup(pid); });

    const bool finished = co_await qCoro(*process).waitForFinished(m_settings.cliTimeout);
    registration.reset();
    if (!finished || process->state() != QProcess::NotRunning) {
        killGroup(pid);
        // Gives the killed tool up to 5 seconds to be seen as finished before the process object
        // is let go.
        co_await qCoro(*process).waitForFinished(std::chrono::milliseconds(5000));
    }
    // Asked before the exit status, because a cancel kills the tool and would otherwise be
    // reported as a failed run.
    if (cancel.isCancellationRequested())
        throw OperationCancelled();
    // The limit is rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2.
    if (!finished)
        throw AuthenticationFailedException(
            QStringLiteral("The Azure command-line tool did not answer within %1 seconds, so it was stopped.")
                .arg((m_settings.cliTimeout.count() + 999) / 1000));

    const QByteArray output = process->readAllStandardOutput();
    const QByteArray errors = process->readAllStandardError();
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        const QString said = QString::fromUtf8(errors);
        if (said.contains(QStringLiteral("az login")) || said.contains(QStringLiteral("not logged in"), Qt::CaseInsensitive))
            throw CredentialUnavailableException(
                QStringLiteral("The Azure command-line tool is not signed in. Run az login, then try again."));
        // 127 is the shell's usual status for a command it could not find, so it is reported like
        // a missing tool.
        if (process->exitCode() == 127)
            throw CredentialUnavailableException(notInstalled);
        throw AuthenticationFailedException(QStringLiteral("The Azure command-line tool could not give a token: ")
                                            + SecretScrubber::Scrub(firstLine(errors)));
    }
    co_return ParseAnswer(output);
}

} // namespace vintrell::core

/*
 * Delivers text to the clipboard by starting an external program and piping the text to its
 * standard input. SetText hands the built-in list to SetTextWithFirst, which calls RunTool for one
 * entry after another until a call returns without throwing. RunTool reports through its exception
 * type, and that type decides whether the loop forgets the failure or keeps its message for the
 * final error. No state is kept between calls.
 */
#include "core/clipboardwriter.h"

#include "core/detail/clipboardfailures.h"
#include "core/invalidoperationerror.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>

namespace vintrell::core {

using detail::ClipboardInputError;
using detail::ClipboardToolMissing;

const QList<ClipboardTool> &ClipboardWriter::Tools()
{
    static const QList<ClipboardTool> tools = {
        {QStringLiteral("wl-copy"), QString()},
        {QStringLiteral("xclip"), QStringLiteral("-selection clipboard")},
        {QStringLiteral("xsel"), QStringLiteral("--clipboard --input")},
    };
    return tools;
}

void ClipboardWriter::SetText(const QString &text)
{
    SetTextWithFirst(Tools(), text);
}

void ClipboardWriter::SetTextWithFirst(const QList<ClipboardTool> &tools, const QString &text,
                                       std::chrono::milliseconds limit)
{
    QString lastMessage;
    for (const ClipboardTool &tool : tools) {
        try {
            RunTool(tool.program, tool.arguments, text, limit);
            return;
        } catch (const ClipboardToolMissing &) {
            // A tool that is not installed leaves no message, so it cannot hide the reason an
            // installed one failed.
            continue;
        } catch (const InvalidOperationError &error) {
            lastMessage = error.message();
        } catch (const ClipboardInputError &error) {
            lastMessage = error.message();
        }
    }
    // Still null when the list was empty or each tool was missing; otherwise it holds the message
    // of the latest tool that started badly or failed.
    if (!lastMessage.isNull())
        throw InvalidOperationError(QStringLiteral("No clipboard tool worked. The last said: ") + lastMessage);
    throw InvalidOperationError(
        QStringLiteral("No clipboard tool found. Install wl-clipboard (Wayland) or xclip (X11)."));
}

void ClipboardWriter::RunTool(const QString &program, const QString &arguments, const QString &text,
                              std::chrono::milliseconds limit)
{
    // One deadline covers starting, writing and exiting: with a limit of 10 s, a start that takes
    // 3 s leaves 7 s for the rest.
    const QDeadlineTimer deadline(limit);
    // Runs the program itself, never a shell; its output and errors go where ours go.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, QProcess::splitCommand(arguments), QIODevice::WriteOnly);
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        if (process.error() == QProcess::FailedToStart)
            throw ClipboardToolMissing(QStringLiteral("Could not start ") + program + QStringLiteral("."));
        throw InvalidOperationError(QStringLiteral("Could not start ") + program + QStringLiteral("."));
    }

    // Always throws, so code after a call is not reached. The wait for the killed process can add
    // up to 2 s beyond the limit.
    const auto stop = [&](const QString &message) {
        process.kill();
        process.waitForFinished(2000);
        throw InvalidOperationError(message);
    };
    // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2.
    const QString tooSlow = program + QStringLiteral(" did not finish within %1 seconds and was stopped.")
                                          .arg((limit.count() + 999) / 1000);

    process.write(text.toUtf8());
    // A write is only buffered: a tool that closed its input shows up here, as a write error.
    while (process.bytesToWrite() > 0) {
        if (process.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            continue;
        if (process.error() == QProcess::WriteError || process.state() == QProcess::NotRunning) {
            // The tool may have closed its input and still be running, so it is ended before the
            // next one is tried.
            process.kill();
            process.waitForFinished(2000);
            throw ClipboardInputError(program + QStringLiteral(" closed its input before it took the whole text."));
        }
        if (deadline.hasExpired())
            stop(tooSlow);
    }
    // Signals end of input; a tool that reads to the end would otherwise wait until the deadline.
    process.closeWriteChannel();
    // waitForFinished also returns false when the process has already ended, hence the state check
    // before calling it too slow.
    if (!process.waitForFinished(static_cast<int>(deadline.remainingTime())) && process.state() != QProcess::NotRunning)
        stop(tooSlow);
    // Checked first because the exit code means nothing after a crash.
    if (process.exitStatus() == QProcess::CrashExit)
        throw InvalidOperationError(program + QStringLiteral(" stopped unexpectedly."));
    if (process.exitCode() != 0)
        throw InvalidOperationError(program + QStringLiteral(" failed with exit code ")
                                    + QString::number(process.exitCode()) + QStringLiteral("."));
}

} // namespace vintrell::core

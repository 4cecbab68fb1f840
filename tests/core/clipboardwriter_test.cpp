/*
 * Checks that text reaches the clipboard through the first command-line tool that works. The
 * fixture writes small shell scripts that accept the text, fail, hang or close their input, and
 * Outcome turns a run over a list of them into "ok" or the error message. The "keep" script stores
 * its input and arguments beside itself, where Fed and the tests read them. One last test uses the
 * real X11 tools and is skipped without a display.
 */
#include "core/clipboardwriter.h"

#include "core/invalidoperationerror.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace vintrell::core;
using namespace vintrell::testing;

namespace {

// Non-ASCII letters, quotes, a variable, backticks and a line break: text that would come out
// changed if it passed through a shell or a wrong encoding.
const QString Sample = QStringLiteral("Grüße, 日本語 and \"quotes\" $HOME `x`\nsecond line");

// Sends our own output and errors to a file while it lives: xclip stays in the background to
// serve the selection and would otherwise keep the test runner's output pipe open. The saved
// descriptors are close-on-exec, so no tool inherits them.
class QuietOutput
{
public:
    explicit QuietOutput(const QString &path)
    {
        // Flushed first, so that output buffered before this point still goes to the real
        // destination and not to the file.
        std::fflush(stdout);
        std::fflush(stderr);
        // The lowest number allowed for the copy is 3, which keeps it clear of the standard
        // descriptors.
        m_out = fcntl(1, F_DUPFD_CLOEXEC, 3);
        m_err = fcntl(2, F_DUPFD_CLOEXEC, 3);
        const int file = open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        // dup2 does not carry over the close-on-exec flag, so the tools do inherit 1 and 2, now
        // pointing at the file.
        dup2(file, 1);
        dup2(file, 2);
        close(file);
    }
    ~QuietOutput()
    {
        // Text still buffered belongs to the quiet period and must reach the file before the
        // descriptors are switched back.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_out, 1);
        dup2(m_err, 2);
        close(m_out);
        close(m_err);
    }

private:
    int m_out;
    int m_err;
};

class ClipboardWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApp();
        bin = m_folder.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        Script(QStringLiteral("keep"), QStringLiteral("cat > \"$0.in\"; printf '%s\\n' \"$@\" > \"$0.args\""));
        Script(QStringLiteral("fail1"), QStringLiteral("touch \"$0.started\"; cat > /dev/null; exit 1"));
        Script(QStringLiteral("fail3"), QStringLiteral("cat > /dev/null; exit 3"));
        // exec replaces the shell with sleep, so killing the tool's process ends the sleep itself.
        Script(QStringLiteral("hang"), QStringLiteral("exec sleep 30"));
        // Closes its input but lives for 2 more seconds, so the broken write is seen while the
        // tool still runs.
        Script(QStringLiteral("closes"), QStringLiteral("exec 0<&-; sleep 2; exit 0"));
        Script(QStringLiteral("plainfile"), QStringLiteral("exit 0"), false);
    }

    QString Script(const QString &name, const QString &body, bool executable = true)
    {
        const QString path = bin + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        file.close();
        file.setPermissions(executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                       : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    QString Tool(const QString &name) const { return bin + QLatin1Char('/') + name; }
    // "<not run>" tells a tool that never stored its input from one that was fed an empty text.
    QByteArray Fed(const QString &name) const
    {
        QFile file(Tool(name) + QStringLiteral(".in"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not run>");
    }

    // The failure message, or "ok".
    QString Outcome(const QList<ClipboardTool> &tools, const QString &text = Sample,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(1500))
    {
        // Only InvalidOperationError becomes a message; another exception type would escape and
        // fail the test. The default limit of 1500 ms appears in messages as 2 seconds, and 500 ms
        // as 1.
        try {
            ClipboardWriter::SetTextWithFirst(tools, text, limit);
            return QStringLiteral("ok");
        } catch (const InvalidOperationError &error) {
            return error.message();
        }
    }

    static QString ReadClipboard(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(10'000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QString bin;

private:
    QTemporaryDir m_folder;
};

TEST_F(ClipboardWriterTest, FakeToolOutcomes)
{
    const QString missing = bin + QStringLiteral("/missing");
    const QString notFound = QStringLiteral("No clipboard tool found. Install wl-clipboard (Wayland) or xclip (X11).");
    const QString worked = QStringLiteral("No clipboard tool worked. The last said: ");
    // A tool that is missing or not executable is passed over and does not replace an earlier
    // failure: fail3 followed by a missing tool still reports fail3. If no tool could be started,
    // or the list is empty, the message is the one about installing a tool.
    const struct
    {
        QList<ClipboardTool> tools;
        QString outcome;
    } cases[] = {
        {{{Tool("keep"), "-selection clipboard"}}, "ok"},
        {{{missing, ""}, {Tool("fail1"), ""}, {missing, ""}}, worked + Tool("fail1") + " failed with exit code 1."},
        {{{Tool("fail1"), ""}, {Tool("fail3"), ""}}, worked + Tool("fail3") + " failed with exit code 3."},
        {{{Tool("fail3"), ""}, {missing, ""}}, worked + Tool("fail3") + " failed with exit code 3."},
        {{{missing, ""}, {Tool("plainfile"), ""}}, notFound},
        {{}, notFound},
        {{{Tool("fail1"), ""}, {Tool("keep"), ""}}, "ok"},
        {{{Tool("fail3"), ""}, {Tool("hang"), ""}},
         worked + Tool("hang") + " did not finish within 2 seconds and was stopped."},
    };
    for (const auto &c : cases) {
        // Removed before each case, so that input left by an earlier case cannot satisfy the
        // check.
        QFile::remove(Tool("keep") + ".in");
        EXPECT_EQ(Outcome(c.tools), c.outcome);
        if (c.outcome == QStringLiteral("ok")) {
            EXPECT_EQ(Fed("keep"), Sample.toUtf8());
        }
    }
}

TEST_F(ClipboardWriterTest, FirstWorkingToolEndsTheSearch)
{
    // The argument text is split with quotes respected: "a b" in quotes stays one argument and c
    // is the second. fail1 would leave a .started file if it were run.
    EXPECT_EQ(Outcome({{Tool("keep"), "\"a b\" c"}, {Tool("fail1"), ""}}), QStringLiteral("ok"));
    EXPECT_FALSE(QFile::exists(Tool("fail1") + ".started"));
    QFile args(Tool("keep") + ".args");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "a b\nc\n");
}

TEST_F(ClipboardWriterTest, TextIsUtf8WithoutByteOrderMarkAndEmptyTextIsStillFed)
{
    EXPECT_EQ(Outcome({{Tool("keep"), ""}}, QStringLiteral("é")), QStringLiteral("ok"));
    // The two UTF-8 bytes of é and nothing before them, so no byte order mark was added.
    EXPECT_EQ(Fed("keep"), QByteArray("\xC3\xA9"));
    EXPECT_EQ(Outcome({{Tool("keep"), ""}}, QString()), QStringLiteral("ok"));
    EXPECT_EQ(Fed("keep"), QByteArray());
    EXPECT_EQ(Outcome({{Tool("fail1"), ""}}, QString()),
              QStringLiteral("No clipboard tool worked. The last said: ") + Tool("fail1") + " failed with exit code 1.");
}

TEST_F(ClipboardWriterTest, HungToolIsKilledWithinTheLimit)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(Outcome({{Tool("hang"), ""}}, Sample, std::chrono::milliseconds(500)),
              QStringLiteral("No clipboard tool worked. The last said: ") + Tool("hang")
                  + " did not finish within 1 seconds and was stopped.");
    // Far below the script's 30-second sleep, so the tool was stopped and not waited for.
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(ClipboardWriterTest, ToolThatClosesItsInputEarlyIsReported)
{
    // 2 MiB is more than a pipe normally buffers, so the write cannot finish unless the tool
    // reads. The 5-second limit outlasts the script's 2-second sleep, which keeps a timeout from
    // being reported instead.
    const QString big(2 * 1024 * 1024, QLatin1Char('x'));
    EXPECT_EQ(Outcome({{Tool("closes"), ""}}, big, std::chrono::milliseconds(5000)),
              QStringLiteral("No clipboard tool worked. The last said: ") + Tool("closes")
                  + " closed its input before it took the whole text.");
}

TEST_F(ClipboardWriterTest, RealX11ToolsPutTheTextOnTheClipboard)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display (scripts/test.sh starts one)";
    const struct
    {
        QString program;
        QString arguments;
        QString reader;
        QStringList readArguments;
    } cases[] = {
        {"xclip", "-selection clipboard", "xclip", {"-selection", "clipboard", "-o"}},
        {"xsel", "--clipboard --input", "xsel", {"--clipboard", "--output"}},
    };
    for (const auto &c : cases) {
        // The program's name makes each text different, so what the previous tool left on the
        // clipboard cannot pass for this one's.
        const QString text = Sample + QStringLiteral(" via ") + c.program;
        {
            // Limited to this block, so that a failed check below is still printed to the real
            // output.
            QuietOutput quiet(bin + QStringLiteral("/tools.out"));
            ClipboardWriter::SetTextWithFirst({{bin + "/missing", ""}, {c.program, c.arguments}}, text);
        }
        EXPECT_EQ(ReadClipboard(c.reader, c.readArguments), text) << c.program.toStdString();
    }
    // The fixed list: wl-copy finds no Wayland server here and fails; xclip takes over.
    const QString text = QStringLiteral("fixed list ✓");
    {
        QuietOutput quiet(bin + QStringLiteral("/tools.out"));
        ClipboardWriter::SetText(text);
    }
    // Read back with a different tool from the one that took over, so the text must really be
    // available to other programs.
    EXPECT_EQ(ReadClipboard("xsel", {"--clipboard", "--output"}), text);
}

} // namespace

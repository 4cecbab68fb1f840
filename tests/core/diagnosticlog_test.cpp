#include "core/diagnosticlog.h"
#include "core/error.h"

#include "probe.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

using vintrell::core::DiagnosticLog;
using vintrell::core::Error;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList namesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

void makeFile(const QString &path, const QDateTime &written)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
}

// The permission bits of a file or folder.
unsigned modeOf(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFF;
}

const QRegularExpression kEntry(QStringLiteral(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})Z \[([^\]]*)\] (.*)$)"));

// Every test leaves the process-wide log off and the application's name as it found it.
class DiagnosticLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        DiagnosticLog::TurnOff();
        ASSERT_FALSE(DiagnosticLog::IsOn());
    }
    void TearDown() override
    {
        DiagnosticLog::TurnOff();
        QCoreApplication::setApplicationName(QString());
        QCoreApplication::setApplicationVersion(QString());
    }
    QString folder(const char *name = "logs") const { return m_dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir m_dir;
};

TEST_F(DiagnosticLogTest, HeaderEntriesAndTurnOff)
{
    const auto path = DiagnosticLog::TurnOn(folder());
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(DiagnosticLog::IsOn());
    const QString name = QFileInfo(*path).fileName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^vintrell-\d{8}-\d{6}-\d{3}-%1\.log$)")
                                       .arg(QCoreApplication::applicationPid()))
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(folder()).absoluteFilePath());

    DiagnosticLog::Write(u("Sql"), u("Opening s1 with Password=hunter2;"));
    DiagnosticLog::Write(u("Any area"), QString());
    DiagnosticLog::Write(u("Crash"), u("first line\nsecond line"));
    DiagnosticLog::TurnOff();
    EXPECT_FALSE(DiagnosticLog::IsOn());
    DiagnosticLog::Write(u("Sql"), u("after the close"));

    const QStringList lines = readLines(*path);
    ASSERT_EQ(lines.size(), 9) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], u("Vintrell diagnostics log for vintrell unknown"));
    const QRegularExpression started(QStringLiteral(
        R"(^Started \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d\d:\d\d, process %1$)").arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(started.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^System: .+ \([A-Z][A-Za-z0-9]*\), Qt \d+\.\d+\.\d+$)"))
                    .match(lines[2])
                    .hasMatch())
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], u("Passwords, connection strings, tokens and row values are never written here. Times are UTC."));

    const auto first = kEntry.match(lines[4]);
    ASSERT_TRUE(first.hasMatch()) << lines[4].toStdString();
    EXPECT_EQ(first.captured(2), u("Sql"));
    EXPECT_EQ(first.captured(3), u("Opening s1 with Password=***;"));
    const QDateTime when = QDateTime::fromString(first.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const QDateTime whenUtc(when.date(), when.time(), Qt::UTC);
    EXPECT_LT(std::abs(whenUtc.secsTo(QDateTime::currentDateTimeUtc())), 120);

    EXPECT_TRUE(lines[5].endsWith(u("Z [Any area] "))) << lines[5].toStdString();
    EXPECT_TRUE(lines[6].endsWith(u("Z [Crash] first line")));
    EXPECT_EQ(lines[7], u("second line"));
    EXPECT_TRUE(lines[8].endsWith(u("Z [Log] Diagnostics turned off.")));

    EXPECT_FALSE(readBytes(*path).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(modeOf(*path), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);
}

TEST_F(DiagnosticLogTest, TurnOnWhileOnKeepsTheFile)
{
    const auto path = DiagnosticLog::TurnOn(folder());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(DiagnosticLog::TurnOn(folder("elsewhere")), path);
    EXPECT_FALSE(QFileInfo::exists(folder("elsewhere")));
    EXPECT_EQ(namesIn(folder()).size(), 1);

    // Each new start of the log is a new file; the closed one is never reopened.
    DiagnosticLog::TurnOff();
    QThread::msleep(5);
    const auto next = DiagnosticLog::TurnOn(folder());
    ASSERT_TRUE(next.has_value());
    EXPECT_NE(*next, *path);
}

TEST_F(DiagnosticLogTest, TurnOffWhileOffChangesNothing)
{
    const auto path = DiagnosticLog::TurnOn(folder());
    ASSERT_TRUE(path.has_value());
    DiagnosticLog::TurnOff();
    const QByteArray before = readBytes(*path);
    DiagnosticLog::TurnOff();
    EXPECT_EQ(readBytes(*path), before);
    EXPECT_FALSE(DiagnosticLog::IsOn());
}

TEST_F(DiagnosticLogTest, WriteWhileOffCreatesNothing)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", m_dir.filePath(u("data")).toUtf8());
    DiagnosticLog::Write(u("Sql"), u("nobody listens"));
    DiagnosticLog::Error(u("Sql"), u("Opening"), std::runtime_error("boom"));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u("data/Vintrell"))));
    qputenv("XDG_DATA_HOME", saved);
}

TEST_F(DiagnosticLogTest, DefaultFolderIsLogsInTheAppDataFolder)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", m_dir.filePath(u("data")).toUtf8());
    const auto path = DiagnosticLog::TurnOn();
    qputenv("XDG_DATA_HOME", saved);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QFileInfo(*path).absolutePath(), m_dir.filePath(u("data/Vintrell/logs")));
}

TEST_F(DiagnosticLogTest, ErrorDescribesOnlyWhenOn)
{
    // An exception that counts how often its message is read.
    struct Counting : std::exception
    {
        mutable std::atomic<int> reads{0};
        const char *what() const noexcept override
        {
            ++reads;
            return "counted";
        }
    };
    Counting failure;
    DiagnosticLog::Error(u("Sql"), u("Opening"), failure);
    EXPECT_EQ(failure.reads.load(), 0);

    const auto path = DiagnosticLog::TurnOn(folder());
    ASSERT_TRUE(path.has_value());
    DiagnosticLog::Error(u("Screen"), u("Saving pwd=abc"), Error(u("Disk full.")));
    DiagnosticLog::TurnOff();
    const QStringList lines = readLines(*path);
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[4].endsWith(u("Z [Screen] Saving pwd=*** failed: Error: Disk full."))) << lines[4].toStdString();
}

TEST_F(DiagnosticLogTest, DescribeFollowsTheInnerChainAndScrubs)
{
    const auto innermost = std::make_exception_ptr(std::runtime_error("socket closed"));
    const auto middle = std::make_exception_ptr(Error(u("Login with Password=abc; failed."), innermost));
    const Error outer(u("The connection could not be opened."), middle);
    EXPECT_EQ(DiagnosticLog::Describe(outer),
              u("Error: The connection could not be opened.\n"
                "  Inner: Error: Login with Password=***; failed.\n"
                "  Inner: std::runtime_error: socket closed"));
    EXPECT_EQ(DiagnosticLog::Describe(std::logic_error("x")), u("std::logic_error: x"));
}

TEST_F(DiagnosticLogTest, PruneKeepsNineNewestOfTheApplication)
{
    const QString logs = folder();
    ASSERT_TRUE(QDir().mkpath(logs));
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    // Eight new logs a minute apart, then "a" and "b" sharing the time of the ninth newest
    // ("b" sorts later, counts as newer and survives), then two older ones.
    for (int i = 0; i < 8; ++i)
        makeFile(QDir(logs).filePath(u("vintrell-new-%1.log").arg(i)), base.addSecs(60 * (i + 3)));
    makeFile(QDir(logs).filePath(u("vintrell-b.log")), base.addSecs(120));
    makeFile(QDir(logs).filePath(u("vintrell-a.log")), base.addSecs(120));
    makeFile(QDir(logs).filePath(u("vintrell-old-1.log")), base.addSecs(60));
    makeFile(QDir(logs).filePath(u("vintrell-old-0.log")), base);
    // Neither crash files, nor other applications' logs, nor other names, nor folders count.
    for (int i = 0; i < 3; ++i)
        makeFile(QDir(logs).filePath(u("crash-vintrell-c%1.log").arg(i)), base);
    makeFile(QDir(logs).filePath(u("vintrellx-1.log")), base);
    makeFile(QDir(logs).filePath(u("vintrell-note.txt")), base);
    ASSERT_TRUE(QDir().mkpath(QDir(logs).filePath(u("vintrell-folder.log"))));

    const auto path = DiagnosticLog::TurnOn(logs);
    ASSERT_TRUE(path.has_value());
    QStringList expected{u("crash-vintrell-c0.log"), u("crash-vintrell-c1.log"), u("crash-vintrell-c2.log"),
                         u("vintrell-b.log"), u("vintrell-folder.log"), u("vintrell-note.txt"), u("vintrellx-1.log")};
    for (int i = 0; i < 8; ++i)
        expected << u("vintrell-new-%1.log").arg(i);
    expected << QFileInfo(*path).fileName();
    expected.sort();
    EXPECT_EQ(namesIn(logs), expected);
}

TEST_F(DiagnosticLogTest, CrashFilesAreNumberedPrivateAndExact)
{
    const QString crashes = folder("crashes/deeper");
    const QString report = u("Unhandled: Bearer abc.def\r\nat frame 1");
    const auto first = DiagnosticLog::SaveCrash(report, crashes);
    const auto second = DiagnosticLog::SaveCrash(u("second"), crashes);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    const QRegularExpression name(QStringLiteral(R"(^crash-vintrell-\d{8}-\d{6}-\d{3}-%1-(\d+)\.log$)")
                                      .arg(QCoreApplication::applicationPid()));
    const auto m1 = name.match(QFileInfo(*first).fileName());
    const auto m2 = name.match(QFileInfo(*second).fileName());
    ASSERT_TRUE(m1.hasMatch() && m2.hasMatch()) << first->toStdString();
    EXPECT_EQ(m2.captured(1).toInt(), m1.captured(1).toInt() + 1);
    EXPECT_EQ(readBytes(*first), QByteArray("Unhandled: Bearer ***\r\nat frame 1"));
    EXPECT_EQ(modeOf(*first), 0600u);
    EXPECT_EQ(modeOf(folder("crashes")), 0700u);
    EXPECT_EQ(modeOf(folder("crashes/deeper")), 0700u);
    EXPECT_FALSE(DiagnosticLog::IsOn());
}

TEST_F(DiagnosticLogTest, CrashGoesIntoTheLogToo)
{
    const auto path = DiagnosticLog::TurnOn(folder());
    ASSERT_TRUE(path.has_value());
    ASSERT_TRUE(DiagnosticLog::SaveCrash(u("report with sig=xyz"), folder()).has_value());
    DiagnosticLog::TurnOff();
    const QStringList lines = readLines(*path);
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[4].endsWith(u("Z [Crash] report with sig=***")));
}

TEST_F(DiagnosticLogTest, CrashReportLosesProviderKeys)
{
    const QString report = u("Unhandled: request headers x-api-key: sk-ant-api03-planted-1\n"
                             "api-key: planted-azure-2\n"
                             "Anthropic refused the key: invalid x-api-key sk-ant-api03-planted-3\n"
                             "OpenAI said: Incorrect API key provided: sk-proj-pl***d4.");
    const auto path = DiagnosticLog::SaveCrash(report, folder("crashes"));
    ASSERT_TRUE(path.has_value());
    const QByteArray text = readBytes(*path);
    EXPECT_FALSE(text.contains("planted")) << text.toStdString();
    EXPECT_FALSE(text.contains("pl***d4")) << text.toStdString();
    EXPECT_TRUE(text.contains("x-api-key: ***")) << text.toStdString();
}

TEST_F(DiagnosticLogTest, CrashPruningKeepsNineAndLeavesLogs)
{
    const QString logs = folder();
    ASSERT_TRUE(QDir().mkpath(logs));
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < 11; ++i)
        makeFile(QDir(logs).filePath(u("crash-vintrell-%1.log").arg(i, 2, 10, QChar(u'0'))), base.addSecs(i));
    for (int i = 0; i < 11; ++i)
        makeFile(QDir(logs).filePath(u("vintrell-%1.log").arg(i, 2, 10, QChar(u'0'))), base.addSecs(i));
    ASSERT_TRUE(DiagnosticLog::SaveCrash(u("r"), logs).has_value());
    const QStringList crashes = QDir(logs).entryList({u("crash-*")}, QDir::Files);
    const QStringList others = QDir(logs).entryList({u("vintrell-*")}, QDir::Files);
    EXPECT_EQ(crashes.size(), 10);
    EXPECT_FALSE(crashes.contains(u("crash-vintrell-01.log")));
    EXPECT_TRUE(crashes.contains(u("crash-vintrell-02.log")));
    EXPECT_EQ(others.size(), 11);
}

TEST_F(DiagnosticLogTest, UnusableFolderFailsQuietly)
{
    // Tests run as root, where a read-only folder does not fail: a regular file stands where
    // the folder should be.
    QFile blocker(folder("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString &target : {folder("blocker"), folder("blocker/logs")}) {
        EXPECT_EQ(DiagnosticLog::TurnOn(target), std::nullopt);
        EXPECT_FALSE(DiagnosticLog::IsOn());
        EXPECT_EQ(DiagnosticLog::SaveCrash(u("report"), target), std::nullopt);
    }
}

TEST_F(DiagnosticLogTest, ThreadsWriteWholeLines)
{
    const auto path = DiagnosticLog::TurnOn(folder());
    ASSERT_TRUE(path.has_value());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                DiagnosticLog::Write(u("T%1").arg(t), u("line %1 of thread %2 token=%3").arg(i).arg(t).arg(i * 7));
        });
    }
    for (auto &thread : threads)
        thread.join();
    DiagnosticLog::TurnOff();
    const QStringList lines = readLines(*path);
    ASSERT_EQ(lines.size(), 4 + 8 * 200 + 1);
    std::vector<int> counts(8, 0);
    for (int i = 4; i < lines.size() - 1; ++i) {
        const auto m = kEntry.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        const int thread = m.captured(2).mid(1).toInt();
        EXPECT_EQ(m.captured(3), u("line %1 of thread %2 token=***").arg(counts[thread]).arg(thread));
        ++counts[thread];
    }
}

struct NameCase
{
    const char *name;
    QString recorded;
    QString fileForm;
};

class AppNameTest : public DiagnosticLogTest, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(AppNameTest, FileFormReplacesAllButLettersDigitsAndDots)
{
    QCoreApplication::setApplicationName(GetParam().recorded);
    EXPECT_EQ(DiagnosticLog::AppName(), GetParam().fileForm);
}

INSTANTIATE_TEST_SUITE_P(
    Names, AppNameTest,
    ::testing::Values(NameCase{"None", QString(), u("vintrell")},
                      NameCase{"Plain", u("VintrellSqlPlentor"), u("VintrellSqlPlentor")},
                      NameCase{"Space", u("My App"), u("My_App")},
                      NameCase{"Punctuation", u("a/b\\c:d-e.f"), u("a_b_c_d_e.f")},
                      NameCase{"Letters", u("Ünïcödé ǅ ʰ 名前 ٣"), u("Ünïcödé_ǅ_ʰ_名前_٣")},
                      NameCase{"SupplementaryIsTwoUnits", u("x\U0001F600"), u("x__")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DiagnosticLogTest, NamedApplicationLogs)
{
    QCoreApplication::setApplicationName(u("My App"));
    QCoreApplication::setApplicationVersion(u("1.2"));
    const auto path = DiagnosticLog::TurnOn(folder());
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(u("My_App-")));
    DiagnosticLog::TurnOff();
    EXPECT_EQ(readLines(*path).value(0), u("Vintrell diagnostics log for My App 1.2.0"));
    const auto crash = DiagnosticLog::SaveCrash(u("r"), folder());
    ASSERT_TRUE(crash.has_value());
    EXPECT_TRUE(QFileInfo(*crash).fileName().startsWith(u("crash-My_App-")));
}

TEST(DiagnosticSwitch, IsAskedForValues)
{
    const std::vector<std::pair<std::optional<QString>, bool>> cases{
        {std::nullopt, false}, {u(""), false},      {u("1"), true},     {u("true"), true},
        {u("TRUE"), true},     {u(" Yes "), true},  {u("\ton\n"), true}, {u("ON"), true},
        {u("2"), false},       {u("enabled"), false}, {u("y"), false},   {u("yes please"), false},
        {u("0"), false},       {u("off"), false},
    };
    for (const auto &[value, asked] : cases)
        EXPECT_EQ(DiagnosticLog::IsAskedFor(value), asked) << value.value_or(u("(none)")).toStdString();
}

// The variable is read once per process, so each value gets a fresh process.
TEST(DiagnosticSwitch, EnvironmentTurnsTheLogOnAtFirstUse)
{
    const std::vector<std::pair<std::optional<QString>, bool>> cases{
        {u(" Yes "), true}, {u("ON"), true}, {u("1"), true},
        {u("2"), false},    {u("enabled"), false}, {u(""), false}, {std::nullopt, false},
    };
    for (const auto &[value, asked] : cases) {
        SCOPED_TRACE(value.value_or(u("(unset)")).toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u("XDG_DATA_HOME"), dir.path());
        if (value)
            environment.insert(u("VINTRELL_DIAGNOSTICS"), *value);
        else
            environment.remove(u("VINTRELL_DIAGNOSTICS"));
        const ProbeResult result = runProbe({u("log-first-use")}, environment);
        ASSERT_TRUE(result.finished);
        ASSERT_FALSE(result.lines.isEmpty()) << result.errors.toStdString();
        EXPECT_EQ(result.lines.value(0), asked ? u("on") : u("off"));
        const QString logs = dir.filePath(u("Vintrell/logs"));
        if (asked) {
            EXPECT_EQ(QFileInfo(result.lines.value(1)).absolutePath(), logs);
            EXPECT_TRUE(QFileInfo(result.lines.value(1)).isFile());
        } else {
            EXPECT_FALSE(QFileInfo::exists(logs));
        }
    }
}

TEST(DiagnosticSwitch, FailedWriteClosesTheLogAndTheCallerGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ProbeResult result = runProbe({u("log-write-limit"), dir.filePath(u("logs"))},
                                        QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.lines, (QStringList{u("off after failure"), u("went on")}));
    const QStringList files = QDir(dir.filePath(u("logs"))).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QStringList lines = readLines(QDir(dir.filePath(u("logs"))).filePath(files[0]));
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[4].endsWith(u("[Probe] before the limit")));
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(u("[Probe] x")));
}

} // namespace

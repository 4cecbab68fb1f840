// Starts the built application offscreen in a temporary home, as a user would, and checks the
// whole start-up: the first frame of the main window, a clean exit, and no QML warning.
#include "app/fillstore.h"
#include "app/savedfill.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace vintrell;

namespace {

struct AppRun
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out, err;
};

QProcessEnvironment homeIn(const QTemporaryDir &dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("VINTRELL_FIRST_FRAME"), QStringLiteral("quit"));
    environment.remove(QStringLiteral("VINTRELL_DIAGNOSTICS"));
    return environment;
}

AppRun run(const QTemporaryDir &dir)
{
    QProcess app;
    app.setProcessEnvironment(homeIn(dir));
    app.start(QStringLiteral(APP_PROGRAM), {});
    AppRun result;
    if (!app.waitForStarted(10000) || !app.waitForFinished(90000)) {
        app.kill();
        app.waitForFinished(10000);
    }
    result.exitCode = app.exitCode();
    result.status = app.exitStatus();
    result.out = QString::fromUtf8(app.readAllStandardOutput());
    result.err = QString::fromUtf8(app.readAllStandardError());
    return result;
}

QString vintrellFolder(const QTemporaryDir &dir)
{
    const QString folder = dir.filePath(QStringLiteral("data/Vintrell"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TEST(StartupWindow, ShowsThreeSavedFillsAndClosesCleanly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QList<app::SavedFill> fills;
    for (const char *database : {"Sales", "Stock", "Staff"})
        fills << app::SavedFill(sql::SqlTarget(QStringLiteral("sql.example.test"), QString::fromLatin1(database),
                                               sql::SqlSignIn::Windows, false));
    app::FillStore(QDir(vintrellFolder(dir)).filePath(QStringLiteral("plentor-desktop.json"))).Write(fills);

    const AppRun result = run(dir);
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.startsWith(QStringLiteral("first frame "))) << result.out.toStdString();
    for (const QString &line : result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        EXPECT_FALSE(line.contains(QStringLiteral(".qml:")) || line.contains(QStringLiteral("QML")))
            << line.toStdString();
    }
}

// An unreadable store file (here a folder in its place) ends the process with a failure code and
// one line naming the file, never with an abort or a crash report: the settings before the crash
// handler is attached, the list of fills after it.
class UnreadableStore : public testing::TestWithParam<const char *>
{
};

TEST_P(UnreadableStore, EndsWithOneLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(vintrellFolder(dir)).filePath(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(QDir().mkpath(file));

    const AppRun result = run(dir);
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Qt's own notes about the environment are not ours.
    lines.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("QStandardPaths:")); });
    ASSERT_EQ(lines.size(), 1) << result.err.toStdString();
    EXPECT_TRUE(lines.first().contains(file)) << lines.first().toStdString();
    EXPECT_FALSE(lines.first().contains(QStringLiteral("terminate"))) << lines.first().toStdString();
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("data/Vintrell/logs"))).exists());
}

INSTANTIATE_TEST_SUITE_P(Stores, UnreadableStore, testing::Values("desktop.json", "plentor-desktop.json"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return info.param[0] == 'd' ? std::string("Settings") : std::string("Fills");
                         });

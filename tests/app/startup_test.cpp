// Starts the application itself with the diagnostics log asked for by the environment and
// checks the name and version it reports: the log file's name and the log's first line.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

TEST(Startup, LogCarriesTheApplicationNameAndVersion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Home, data and config all point into the temporary folder, so the run neither reads nor
    // changes the user's own files and the log lands in a known place.
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("VINTRELL_DIAGNOSTICS"), QStringLiteral("1"));
    QProcess app;
    app.setProcessEnvironment(environment);
    // Passes the application's error output on to the test's own, where it helps to explain a
    // failed start.
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(APP_PROGRAM), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    const QDir logs(dir.filePath(QStringLiteral("data/Vintrell/logs")));
    QStringList files;
    QElapsedTimer timer;
    timer.start();
    // Waits up to a minute for the log file, but gives up at once when the application has ended.
    while (files.isEmpty() && timer.elapsed() < 60000 && app.state() == QProcess::Running) {
        QThread::msleep(100);
        files = logs.entryList({QStringLiteral("*.log")}, QDir::Files);
    }
    QString header;
    // The file can exist before its first line is written, so it is read again up to 50 times, 100
    // ms apart.
    for (int i = 0; i < 50 && header.isEmpty() && !files.isEmpty(); ++i) {
        QFile file(logs.filePath(files.first()));
        if (file.open(QIODevice::ReadOnly))
            header = QString::fromUtf8(file.readLine()).trimmed();
        if (header.isEmpty())
            QThread::msleep(100);
    }
    // Stopped before the checks, because a failing ASSERT leaves the test at once.
    app.kill();
    app.waitForFinished(10000);

    // Must come before files.first(), which needs a list that is not empty.
    ASSERT_EQ(files.size(), 1) << "the application wrote no log";
    EXPECT_TRUE(files.first().startsWith(QStringLiteral("VintrellSqlPlentor-"))) << files.first().toStdString();
    EXPECT_EQ(header, QStringLiteral("Vintrell diagnostics log for VintrellSqlPlentor " PROJECT_VERSION));
}

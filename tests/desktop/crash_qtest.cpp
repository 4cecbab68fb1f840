#include "core/diagnosticlog.h"
#include "core/error.h"
#include "core/vintrellpaths.h"
#include "desktop/ViewModels/crashviewmodel.h"
#include "desktop/command.h"
#include "desktop/crashhandler.h"
#include "desktop/crashreport.h"
#include "desktop/desktopapplication.h"
#include "desktop/look.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "tests/core/support/logcapture.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <cstring>
#include <stdexcept>
#include <thread>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell::desktop;

namespace {

const QString kApp = QStringLiteral("Vintrell SQL Plentor");

// Secrets planted in one failure and its inner failure; none may reach any output.
const QStringList kPlanted = {QStringLiteral("PlantedPass1"), QStringLiteral("PlantedToken123"),
                              QStringLiteral("PlantedBearer456"), QStringLiteral("PlantedClientSecret"),
                              QStringLiteral("PlantedUrlPass"), QStringLiteral("PlantedApiKey789")};

std::exception_ptr plantedFailure()
{
    const auto inner = std::make_exception_ptr(vintrell::core::Error(
        QStringLiteral("Token request said {\"client_secret\": \"PlantedClientSecret\"} to "
                       "https://svc:PlantedUrlPass@login.example/token with api_key=PlantedApiKey789")));
    return std::make_exception_ptr(vintrell::core::Error(
        QStringLiteral("Open failed for Server=tcp:db.example;Database=Sales;User Id=sa;Password=PlantedPass1; "
                       "Authorization: Bearer PlantedToken123 (retry with Bearer PlantedBearer456)"),
        inner));
}

QString leaked(const QString &text)
{
    for (const QString &secret : kPlanted) {
        if (text.contains(secret))
            return secret;
    }
    return QString();
}

QStringList crashFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("crash-*")}, QDir::Files, QDir::Name);
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QQuickWindow *crashWindow()
{
    for (QWindow *window : WindowRegistry::instance()->windows()) {
        if (window != WindowRegistry::instance()->mainWindow())
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

// The child modes: each runs in a fresh process whose app-data folder the parent chose.
int childFatal()
{
    CrashHandler::Attach(kApp, nullptr);
    std::thread([] { std::rethrow_exception(plantedFailure()); }).join();
    return 0;
}

int childShowLast(QQmlEngine &engine)
{
    QQuickWindow main;
    main.resize(900, 600);
    WindowRegistry::instance()->setMainWindow(&main);
    CrashHandler::Attach(kApp, &engine);
    main.show();
    const bool shown = QTest::qWaitFor([] { return crashWindow() != nullptr; }, 5000);
    std::printf("shown=%d\n", shown ? 1 : 0);
    if (QQuickWindow *window = crashWindow()) {
        if (!QTest::qWaitForWindowExposed(window, 5000))
            return 3;
        auto *heading = window->findChild<QQuickItem *>(QStringLiteral("HeadingText"));
        std::printf("heading=%s\n", heading ? qPrintable(heading->property("text").toString()) : "");
        std::printf("owner=%d\n", window->transientParent() == &main ? 1 : 0);
    }
    std::printf("marker=%d\n", QFile::exists(CrashHandler::MarkerPath()) ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

} // namespace

class CrashTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_main = nullptr;

    QString logs() const { return vintrell::core::DiagnosticLog::DefaultFolder(); }

    QProcess *startChild(const QString &mode, const QString &dataHome)
    {
        auto *child = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.remove(QStringLiteral("VINTRELL_DIAGNOSTICS"));
        // The fatal child ends with abort: no leak report for a process that dies on purpose.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child->setProcessEnvironment(environment);
        child->start(QCoreApplication::applicationFilePath(), {mode});
        return child;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        qunsetenv("VINTRELL_DIAGNOSTICS");
        m_engine = new QQmlEngine(this);
        Look::PrepareApplication();
        Look::PrepareEngine(*m_engine);
        m_main = new QQuickWindow();
        m_main->resize(900, 600);
        WindowRegistry::instance()->setMainWindow(m_main);
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main, 5000));
        CrashHandler::Attach(kApp, m_engine);
    }

    void cleanupTestCase() { delete m_main; }

    void reportLines()
    {
        QTemporaryDir folder;
        const QString report = CrashHandler::Save(kApp, std::make_exception_ptr(std::runtime_error("boom")), false,
                                                  folder.path());
        const QStringList lines = report.split(QLatin1Char('\n'));
        QCOMPARE(lines[0], kApp + QStringLiteral(" unknown"));
        QVERIFY(QRegularExpression(QStringLiteral("^When: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d\\d:\\d\\d$"))
                    .match(lines[1]).hasMatch());
        QVERIFY2(lines[2].startsWith(QStringLiteral("System: ")) && lines[2].contains(QStringLiteral(" (X64), Qt 6.")),
                 qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("Where: a background thread; the app had to close"));
        QCOMPARE(lines[4], QStringLiteral("Diagnostics log: off"));
        QCOMPARE(lines[5], QStringLiteral("Support: support@vintrell.example"));
        QCOMPARE(lines[6], QString());
        QVERIFY(lines[7].endsWith(QStringLiteral(": boom")));
        // The marker names the saved report, and is taken once.
        const QStringList files = crashFiles(folder.path());
        QCOMPARE(files.size(), 1);
        QCOMPARE(readText(CrashHandler::MarkerPath(folder.path())).trimmed(), folder.filePath(files[0]));
        QCOMPARE(CrashHandler::TakeLastCrash(folder.path()), std::optional<QString>(report));
        QVERIFY(!QFile::exists(CrashHandler::MarkerPath(folder.path())));
        QVERIFY(!CrashHandler::TakeLastCrash(folder.path()).has_value());
    }

    void markerOfADeletedReportShowsNothingAndGoes()
    {
        QTemporaryDir folder;
        CrashHandler::Save(kApp, std::make_exception_ptr(std::runtime_error("x")), false, folder.path());
        for (const QString &file : crashFiles(folder.path()))
            QFile::remove(folder.filePath(file));
        QVERIFY(!CrashHandler::TakeLastCrash(folder.path()).has_value());
        QVERIFY(!QFile::exists(CrashHandler::MarkerPath(folder.path())));
    }

    void architectureNames()
    {
        QCOMPARE(CrashReport::ArchitectureName(QStringLiteral("x86_64")), QStringLiteral("X64"));
        QCOMPARE(CrashReport::ArchitectureName(QStringLiteral("arm64")), QStringLiteral("Arm64"));
        QCOMPARE(CrashReport::ArchitectureName(QStringLiteral("i386")), QStringLiteral("X86"));
        QCOMPARE(CrashReport::ArchitectureName(QStringLiteral("arm")), QStringLiteral("Arm"));
    }

    // UI-thread failures, from a command and from a slot through notify, while the main window is
    // open: saved as "kept going", no marker, the window opens over the main window, the loop goes
    // on; a second failure meanwhile is saved but opens nothing. No planted secret reaches the
    // file, the log line, the window or the clipboard.
    void uiFailuresShowTheCrashWindowOnce()
    {
        vintrell::testing::LogCapture log;
        const qsizetype before = crashFiles(logs()).size();
        Command failing([] { std::rethrow_exception(plantedFailure()); });
        failing.execute();
        QTRY_VERIFY_WITH_TIMEOUT(crashWindow() != nullptr, 5000);
        QQuickWindow *window = crashWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window, 5000));
        QCOMPARE(window->transientParent(), m_main);
        QCOMPARE(window->title(), kApp);
        QVERIFY(!QFile::exists(CrashHandler::MarkerPath()));

        const QStringList files = crashFiles(logs());
        QCOMPARE(files.size(), before + 1);
        const QString saved = readText(QDir(logs()).filePath(files.constLast()));
        QVERIFY(saved.contains(QStringLiteral("Where: the screen's thread; the app kept going")));
        QVERIFY2(leaked(saved).isEmpty(), qPrintable(leaked(saved)));
        const QString crashLines = log.Entries(QStringLiteral("Crash")).join(QLatin1Char('\n'));
        QVERIFY(!crashLines.isEmpty());
        QVERIFY2(leaked(crashLines).isEmpty(), qPrintable(leaked(crashLines)));

        auto *details = window->findChild<QQuickItem *>(QStringLiteral("DetailsBox"));
        QVERIFY(details);
        QVERIFY(details->property("readOnly").toBool());
        const QString shown = details->property("text").toString();
        QVERIFY(shown.contains(QStringLiteral("Password=***")));
        QVERIFY2(leaked(shown).isEmpty(), qPrintable(leaked(shown)));
        auto *heading = window->findChild<QQuickItem *>(QStringLiteral("HeadingText"));
        QCOMPARE(heading->property("text").toString(), kApp + QStringLiteral(" hit a problem it did not expect"));

        auto *copy = window->findChild<QQuickItem *>(QStringLiteral("CopyButton"));
        QMetaObject::invokeMethod(copy, "clicked");
        QCOMPARE(QGuiApplication::clipboard()->text(), shown);
        QVERIFY(leaked(QGuiApplication::clipboard()->text()).isEmpty());
        auto *status = window->findChild<QQuickItem *>(QStringLiteral("StatusText"));
        QCOMPARE(status->property("text").toString(), QStringLiteral("Copied."));

        // A slot that throws through the application's notify, while the window is open.
        QObject context;
        QTimer::singleShot(0, &context, [] { throw std::runtime_error("slot failed"); });
        QTRY_COMPARE_WITH_TIMEOUT(crashFiles(logs()).size(), before + 2, 5000);
        QTest::qWait(100);
        QCOMPARE(WindowRegistry::instance()->windows().size(), 2);

        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window, 5000));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!CrashHandler::IsShowing(), 5000);
        QCOMPARE(crashWindow(), nullptr);
    }

    // The fatal road across two processes: a child throws on a thread and dies, leaving the
    // marker; the next child shows that report over its main window and deletes the marker.
    void fatalFailureIsShownAtTheNextStart()
    {
        QTemporaryDir data;
        const QString folder = data.filePath(QStringLiteral("Vintrell/logs"));
        QProcess *fatal = startChild(QStringLiteral("--child-fatal"), data.path());
        QVERIFY(fatal->waitForFinished(30000));
        QVERIFY(fatal->exitStatus() == QProcess::CrashExit || fatal->exitCode() != 0);
        const QString marker = folder + QStringLiteral("/last-crash-") + vintrell::core::DiagnosticLog::AppName()
            + QStringLiteral(".txt");
        QVERIFY2(QFile::exists(marker), qPrintable(fatal->readAllStandardError()));
        const QString reportPath = readText(marker).trimmed();
        const QString report = readText(reportPath);
        QVERIFY(report.contains(QStringLiteral("Where: a background thread; the app had to close")));
        QVERIFY(report.contains(QStringLiteral("Diagnostics log: off")));
        QVERIFY(report.startsWith(kApp + QStringLiteral(" unknown\n")));
        QVERIFY2(leaked(report).isEmpty(), qPrintable(leaked(report)));
        QVERIFY(leaked(readText(marker)).isEmpty());

        QProcess *next = startChild(QStringLiteral("--child-show"), data.path());
        QVERIFY(next->waitForFinished(30000));
        const QString out = QString::fromUtf8(next->readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("shown=1")), qPrintable(out + next->readAllStandardError()));
        QVERIFY(out.contains(QStringLiteral("heading=") + kApp + QStringLiteral(" closed unexpectedly last time")));
        QVERIFY(out.contains(QStringLiteral("owner=1")));
        QVERIFY(out.contains(QStringLiteral("marker=0")));

        // Started again: nothing left to show.
        QProcess *third = startChild(QStringLiteral("--child-show"), data.path());
        QVERIFY(third->waitForFinished(30000));
        QVERIFY(QString::fromUtf8(third->readAllStandardOutput()).contains(QStringLiteral("shown=0")));
    }

    // A failure that stops the start-up: saved without a marker, named on stderr, and shown at
    // once in a window of its own (no main window will come to own it) that says the app could
    // not start; the task ends when the window is closed.
    void startFailureIsShownWithoutAnOwner()
    {
        const qsizetype before = crashFiles(logs()).size();
        bool done = false;
        std::optional<QString> path;
        TaskStarter::StartUi([](bool &finished, std::optional<QString> &saved) -> QCoro::Task<> {
            saved = co_await CrashHandler::ShowStartFailureAsync(plantedFailure());
            finished = true;
        }(done, path));
        QTRY_VERIFY_WITH_TIMEOUT(crashWindow() != nullptr, 5000);
        QQuickWindow *window = crashWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window, 5000));
        QCOMPARE(window->transientParent(), nullptr);
        auto *heading = window->findChild<QQuickItem *>(QStringLiteral("HeadingText"));
        QCOMPARE(heading->property("text").toString(), kApp + QStringLiteral(" could not start"));
        const QString shown = window->findChild<QQuickItem *>(QStringLiteral("DetailsBox"))->property("text").toString();
        QVERIFY(shown.contains(QStringLiteral("Where: the start-up; the app could not open")));
        QVERIFY2(leaked(shown).isEmpty(), qPrintable(leaked(shown)));
        QCOMPARE(crashFiles(logs()).size(), before + 1);
        QVERIFY(!QFile::exists(CrashHandler::MarkerPath()));
        QVERIFY(!done);

        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QVERIFY(path.has_value());
        QCOMPARE(readText(*path), shown);
    }

    void crashViewModelTexts()
    {
        CrashViewModel start(kApp, QStringLiteral("r"), CrashViewModel::Moment::StartUp);
        QCOMPARE(start.heading(), kApp + QStringLiteral(" could not start"));
        QCOMPARE(start.note(), QStringLiteral("It closes when this window does. To help us fix it, copy the details "
                                              "and send them to support@vintrell.example."));
        CrashViewModel last(kApp, QStringLiteral("r"), true);
        QCOMPARE(last.heading(), kApp + QStringLiteral(" closed unexpectedly last time"));
        QCOMPARE(last.note(), QStringLiteral("Here is what happened. To help us fix it, copy the details and send them "
                                             "to support@vintrell.example."));
        QCOMPARE(last.supportMailLink(),
                 QStringLiteral("mailto:support@vintrell.example?subject=Vintrell%20SQL%20Plentor%20unknown%20crash"));
        QCOMPARE(last.emailToolTip(), QStringLiteral("Write to support@vintrell.example, then paste the details"));
    }
};

int main(int argc, char **argv)
{
    DesktopApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--child-fatal") == 0)
        return childFatal();
    if (argc > 1 && std::strcmp(argv[1], "--child-show") == 0) {
        Look::PrepareApplication();
        QQmlEngine engine;
        Look::PrepareEngine(engine);
        return childShowLast(engine);
    }
    CrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "crash_qtest.moc"

// The window service over real windows and the file dialog (Qt's widget dialog, offscreen): the
// pickers' options, their start folders, cancelling, typed paths and the default extension, the
// replace question of the save pickers about the file that will be written, the fill window,
// and no owner.

#include "app/pickdatabaseviewmodel.h"
#include "app/plentorwindows.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "tests/app/support/hubfixture.h"
#include "tests/app/support/mainwindowsetup.h"
#include "tests/desktop/support/filedialogdriver.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <optional>

// Drives the window service the way a user would and checks what its tasks give back. Most tests
// start a task that stays pending while a dialog is open, find that dialog, type or click in it,
// and then wait for the task to store its result. The engine, main window, service and temporary
// folder are made once and shared by the tests. The folders the file picker remembers also outlive
// a single test, so tests that check a start folder clear them first.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell::app;
using vintrell::desktop::FilePicker;
using vintrell::desktop::FilePickerOptions;
using vintrell::desktop::TaskStarter;
using vintrell::desktop::WindowRegistry;

namespace {

using Path = std::optional<QString>;

// The fill editor's choices, as small as the window needs.
class Choices : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool accepted MEMBER accepted)

public:
    // Written through the property system, not by this class. After Fill the test expects true;
    // Cancel and the title bar must leave this initial false.
    bool accepted = false;
};

} // namespace

class WindowServiceTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // Owned by this class through a raw pointer and deleted in cleanupTestCase; the engine, by
    // contrast, is a child of the test object and goes with it.
    QQuickWindow *m_main = nullptr;
    std::unique_ptr<PlentorWindows> m_windows;
    // Files made here stay for the later tests, so a test that must not meet the replace question
    // has to use a name no other test creates.
    QTemporaryDir m_dir;

    QString inDir(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // Creates the file, or empties one that is there, so a second data row can call it again. A
    // failed QVERIFY here marks the test as failed but returns only from this helper, not from the
    // test.
    static void touch(const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Starts a picker and returns without waiting for its answer. The outer optional of `out`
    // tells whether the task has finished, the inner one whether a path was picked: still open is
    // an empty outer, cancelled is an outer holding an empty inner. `out` is written through a
    // reference, so it must outlive the dialog.
    template<typename Pick>
    void start(Pick pick, std::optional<Path> &out)
    {
        // The lambda captures nothing and takes everything as parameters: those live in the
        // coroutine frame, while captures would die with the temporary lambda at the end of this
        // statement, before the picker resumes.
        TaskStarter::StartUi([](Pick p, std::optional<Path> &o) -> QCoro::Task<> { o = co_await p(); }(pick, out));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_engine = vintrell::testing::NewWindowEngine(this);
        m_main = vintrell::testing::ShowMainWindow(QSize(1000, 700));
        QVERIFY(m_main);
        // The owner comes from a callback into the registry, where ShowMainWindow has already
        // registered the main window, so dialogs get that window as their parent.
        m_windows = std::make_unique<PlentorWindows>(m_engine, [] { return WindowRegistry::instance()->owner(); });
    }

    void cleanupTestCase()
    {
        // The service goes before the window its dialogs are opened over.
        m_windows.reset();
        delete m_main;
    }

    // The options are plain values, compared without opening a dialog. The two open pickers have
    // no default suffix or suggested name. Opening a project also offers any .json file, while
    // saving one offers only .plentor.json; both carry the kind "project".
    void pickerOptions_data()
    {
        QTest::addColumn<FilePickerOptions>("options");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("kind");
        QTest::newRow("CSV") << PlentorWindows::CsvPicker(QStringLiteral("Choose the CSV file for City")) << false
                             << QStringLiteral("Choose the CSV file for City")
                             << QStringList{QStringLiteral("CSV file (*.csv *.txt)"), QStringLiteral("Any file (*)")}
                             << QString() << QString() << QStringLiteral("csv");
        QTest::newRow("open project") << PlentorWindows::ProjectPicker() << false
                                      << QStringLiteral("Choose a SQL Plentor project file")
                                      << QStringList{QStringLiteral("SQL Plentor project (*.plentor.json)"),
                                                     QStringLiteral("JSON (*.json)")}
                                      << QString() << QString() << QStringLiteral("project");
        QTest::newRow("save project") << PlentorWindows::SaveProjectPicker(QStringLiteral("Sales.plentor.json")) << true
                                      << QStringLiteral("Save the SQL Plentor project file")
                                      << QStringList{QStringLiteral("SQL Plentor project (*.plentor.json)")}
                                      << QStringLiteral("json") << QStringLiteral("Sales.plentor.json")
                                      << QStringLiteral("project");
        QTest::newRow("save script") << PlentorWindows::SaveScriptPicker(QStringLiteral("Sales-fill.sql")) << true
                                     << QStringLiteral("Save the fill script")
                                     << QStringList{QStringLiteral("SQL script (*.sql)")} << QStringLiteral("sql")
                                     << QStringLiteral("Sales-fill.sql") << QStringLiteral("script");
    }

    void pickerOptions()
    {
        QFETCH(FilePickerOptions, options);
        QFETCH(bool, save);
        QFETCH(QString, title);
        QFETCH(QStringList, filters);
        QFETCH(QString, suffix);
        QFETCH(QString, suggested);
        QFETCH(QString, kind);
        QCOMPARE(options.kind, kind);
        QCOMPARE(options.save, save);
        QCOMPARE(options.title, title);
        QCOMPARE(options.nameFilters, filters);
        QCOMPARE(options.defaultSuffix, suffix);
        QCOMPARE(options.suggestedName, suggested);
    }

    // A save picker is labelled for saving, starts in the home folder with the suggested name in
    // its name box, and gives nothing when cancelled.
    void cancelledPickerGivesNothing()
    {
        // Without this, a folder remembered from an earlier script pick could take the place of
        // the home folder expected below.
        FilePicker::ForgetFolders();
        std::optional<Path> path;
        start([this] { return m_windows->PickSaveScriptAsync(QStringLiteral("Sales-fill.sql")); }, path);
        QFileDialog *dialog = vintrell::testing::WaitForFileDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Save the fill script"));
        // Canonical paths are compared because a symbolic link in either path would make equal
        // folders look different.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir::home().canonicalPath());
        QCOMPARE(vintrell::testing::FileNameBox(dialog)->text(), QStringLiteral("Sales-fill.sql"));
        // QFileDialog is a widget, so its parent window is read from the native window handle
        // behind it.
        QCOMPARE(dialog->windowHandle()->transientParent(), m_main);
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(path.has_value(), 10000);
        // The outer value shows that the task ended, the empty inner one that nothing was picked.
        QVERIFY(!path->has_value());
    }

    // A project picked by any name is written, and asked about, with its full suffix: a
    // "Sales.json" that happens to be there is never the file in question.
    void savedProjectNamesTheFileItWrites_data()
    {
        // An empty `answer` means no question may be needed, an empty `result` that the pick gives
        // nothing. In the first row "Sales" becomes Sales.plentor.json, so the Sales.json in the
        // folder raises no question; in the third Sales.plentor.json exists as well, so it is
        // asked about, and No ends the pick.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("result");
        QTest::newRow("bare name, a .json there") << "Sales" << QStringList{"Sales.json"} << QString() << "Sales.plentor.json";
        QTest::newRow("json name, nothing there") << "Sales.json" << QStringList() << QString() << "Sales.plentor.json";
        QTest::newRow("bare name, project there, No") << "Sales" << QStringList{"Sales.json", "Sales.plentor.json"}
                                                      << "NoButton" << QString();
        QTest::newRow("bare name, project there, Yes") << "Sales" << QStringList{"Sales.plentor.json"} << "YesButton"
                                                       << "Sales.plentor.json";
        QTest::newRow("full name, project there, Yes") << "Sales.plentor.json" << QStringList{"Sales.plentor.json"}
                                                       << "YesButton" << "Sales.plentor.json";
    }

    void savedProjectNamesTheFileItWrites()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, existing);
        QFETCH(QString, answer);
        QFETCH(QString, result);
        // Each row gets its own folder, since a project file left by another row would raise a
        // question this row does not expect.
        QTemporaryDir dir;
        for (const QString &name : existing)
            touch(QDir(dir.path()).filePath(name));
        std::optional<Path> path;
        start([this] { return m_windows->PickSaveProjectAsync(QStringLiteral("Shop.plentor.json")); }, path);
        // A whole path typed into the name box is taken as it stands.
        QVERIFY(vintrell::testing::TypeIntoFileDialog(vintrell::testing::WaitForFileDialog(),
                                                      QDir(dir.path()).filePath(typed)));
        if (!answer.isEmpty()) {
            QQuickWindow *question = vintrell::testing::WaitForNewDialog(m_main);
            QVERIFY(question);
            // The question names the final file, not the typed text: "Sales" is asked about as
            // Sales.plentor.json.
            QCOMPARE(question->findChild<QQuickItem *>(QStringLiteral("QuestionText"))->property("text").toString(),
                     QStringLiteral("Replace Sales.plentor.json?"));
            // The task must still be pending while the question is open; a path given before the
            // answer would defeat the question.
            QVERIFY(!path.has_value());
            QVERIFY(vintrell::testing::Click(question, answer));
        }
        QTRY_VERIFY_WITH_TIMEOUT(path.has_value(), 10000);
        // A cancelled pick is turned into an empty string, so one comparison serves the rows with
        // and without a result.
        QCOMPARE(path->value_or(QString()), result.isEmpty() ? QString() : QDir(dir.path()).filePath(result));
        // Both the file dialog and the question must be gone, leaving the main window as the last
        // one open.
        QCOMPARE(WindowRegistry::instance()->lastOpen(), m_main);
    }

    // An existing script is named only after the replace question: No gives nothing, Yes the path.
    void existingScriptAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("kept");
        QTest::newRow("No") << QStringLiteral("NoButton") << false;
        QTest::newRow("Yes") << QStringLiteral("YesButton") << true;
    }

    void existingScriptAsksBeforeReplacing()
    {
        QFETCH(QString, button);
        QFETCH(bool, kept);
        const QString existing = inDir(QStringLiteral("old-fill.sql"));
        touch(existing);
        std::optional<Path> path;
        start([this] { return m_windows->PickSaveScriptAsync(QStringLiteral("Sales-fill.sql")); }, path);
        QVERIFY(vintrell::testing::TypeIntoFileDialog(vintrell::testing::WaitForFileDialog(), existing));
        QQuickWindow *question = vintrell::testing::WaitForNewDialog(m_main);
        QVERIFY(question);
        // The question belongs to the main window, not to the file dialog that came before it.
        QCOMPARE(question->transientParent(), m_main);
        QCOMPARE(question->findChild<QQuickItem *>(QStringLiteral("QuestionText"))->property("text").toString(),
                 QStringLiteral("Replace old-fill.sql?"));
        QVERIFY(!path.has_value());
        QVERIFY(vintrell::testing::Click(question, button));
        QTRY_VERIFY_WITH_TIMEOUT(path.has_value(), 10000);
        QCOMPARE(path->has_value(), kept);
        // The path may be dereferenced only after Yes; after No the inner optional is empty.
        if (kept)
            QCOMPARE(**path, existing);
    }

    // A typed name without an extension gets ".sql"; the next script picker opens in the folder
    // of that pick, with the suggestion kept; a picker of another kind still opens at home.
    void scriptPickerRemembersItsFolder()
    {
        // Earlier tests have picked scripts in this same folder and projects in others. Clearing
        // both kinds makes the folder checks below depend on this test's own picks alone.
        FilePicker::ForgetFolders();
        std::optional<Path> path;
        start([this] { return m_windows->PickSaveScriptAsync(QStringLiteral("Sales-fill.sql")); }, path);
        // No file of this name is ever created, with or without the extension, so the pick ends
        // without a replace question.
        QVERIFY(vintrell::testing::TypeIntoFileDialog(vintrell::testing::WaitForFileDialog(), inDir("newscript")));
        QTRY_VERIFY_WITH_TIMEOUT(path.has_value(), 10000);
        QCOMPARE(path->value_or(QString()), inDir(QStringLiteral("newscript.sql")));

        std::optional<Path> again;
        start([this] { return m_windows->PickSaveScriptAsync(QStringLiteral("Stock-fill.sql")); }, again);
        QFileDialog *dialog = vintrell::testing::WaitForFileDialog();
        QVERIFY(dialog);
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(m_dir.path()).canonicalPath());
        QCOMPARE(vintrell::testing::FileNameBox(dialog)->text(), QStringLiteral("Stock-fill.sql"));
        QCOMPARE(vintrell::testing::AcceptButton(dialog)->text(), QStringLiteral("&Save"));
        // Accepting without typing must join the remembered folder and the new suggestion:
        // Stock-fill.sql in the temporary folder.
        QTest::mouseClick(vintrell::testing::AcceptButton(dialog), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(again.has_value(), 10000);
        QCOMPARE(again->value_or(QString()), inDir(QStringLiteral("Stock-fill.sql")));

        std::optional<Path> project;
        start([this] { return m_windows->PickProjectAsync(); }, project);
        dialog = vintrell::testing::WaitForFileDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        // The script picks above must not move the start folder of the "project" kind.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir::home().canonicalPath());
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(project.has_value(), 10000);
        QVERIFY(!project->has_value());
    }

    void fillWindowShowsTheChoices_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Fill") << QStringLiteral("FillButton") << true;
        QTest::newRow("Cancel") << QStringLiteral("CancelButton") << false;
        // "close" is no button name: the test takes it as the sign to close the window itself.
        QTest::newRow("title bar") << QStringLiteral("close") << false;
    }

    void fillWindowShowsTheChoices()
    {
        QFETCH(QString, action);
        QFETCH(bool, accepted);
        // Replaces the fill window of the shared service with a small test window; the last line
        // of the test puts the real address back for whatever runs later.
        m_windows->setFillWindowUrl(QUrl::fromLocalFile(QStringLiteral(DATA_DIR "/TestFillWindow.qml")));
        Choices choices;
        bool closed = false;
        TaskStarter::StartUi([](PlentorWindows *w, Choices *c, bool &done) -> QCoro::Task<> {
            co_await w->ShowFillAsync(c);
            done = true;
        }(m_windows.get(), &choices, closed));
        QQuickWindow *window = vintrell::testing::WaitForNewDialog(m_main);
        QVERIFY(window);
        // The window must work on the very object passed in, or its choices would never reach the
        // caller.
        QCOMPARE(window->property("model").value<QObject *>(), &choices);
        QCOMPARE(window->transientParent(), m_main);
        QVERIFY(!closed);
        if (action == u"close")
            window->close();
        else
            QVERIFY(vintrell::testing::Click(window, action));
        // `closed` is set only after ShowFillAsync returns, so `accepted` is read once the window
        // is finished with it.
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        QCOMPARE(choices.accepted, accepted);
        m_windows->setFillWindowUrl(PlentorWindows::FillWindowUrl());
    }

    // With no owner, each call must end at once, as if cancelled. Nothing here waits for events:
    // the results are checked directly after the starts, so a task that stayed pending would fail
    // the test.
    void noOwnerShowsNothing()
    {
        // The cast gives the lambda the return type QWindow * instead of that of nullptr.
        PlentorWindows windows(m_engine, [] { return static_cast<QWindow *>(nullptr); });
        const qsizetype open = WindowRegistry::instance()->windows().size();
        std::optional<Path> script, csv, project, saveProject;
        bool filled = false;
        Choices choices;
        start([&windows] { return windows.PickSaveScriptAsync(QStringLiteral("a-fill.sql")); }, script);
        start([&windows] { return windows.PickCsvAsync(QStringLiteral("CSV")); }, csv);
        start([&windows] { return windows.PickProjectAsync(); }, project);
        start([&windows] { return windows.PickSaveProjectAsync(QStringLiteral("a.plentor.json")); }, saveProject);
        TaskStarter::StartUi([](PlentorWindows &w, Choices *c, bool &done) -> QCoro::Task<> {
            co_await w.ShowFillAsync(c);
            done = true;
        }(windows, &choices, filled));
        // The picker's view model reaches its services only when it lists or picks.
        PickDatabaseViewModel picker(nullptr, QStringLiteral("Pick"), std::nullopt);
        bool picked = false;
        TaskStarter::StartUi([](PlentorWindows &w, PickDatabaseViewModel *p, bool &done) -> QCoro::Task<> {
            co_await w.ShowPickDatabaseAsync(p);
            done = true;
        }(windows, &picker, picked));
        QVERIFY(picked);
        QVERIFY(!picker.Picked());
        // Each picker must have finished (outer value set) and picked nothing (inner value empty).
        for (const auto *answer : {&script, &csv, &project, &saveProject}) {
            QVERIFY(answer->has_value());
            QVERIFY(!(*answer)->has_value());
        }
        QVERIFY(filled);
        // The count taken before the calls catches any window that was opened and left in the
        // registry; the zero wait below does the same for the file dialog.
        QCOMPARE(WindowRegistry::instance()->windows().size(), open);
        QVERIFY(!vintrell::testing::WaitForFileDialog(0));
    }
};

// The classes with Q_OBJECT are defined in this source file, so the moc output has to be included
// after them.
QTEST_MAIN(WindowServiceTest)
#include "windowservice_qtest.moc"

// The window service over real windows and Qt Quick's own file dialog, offscreen: the pickers'
// options, cancelling, the default extension, the replace question of the save pickers, the
// fill window, and no owner.

#include "app/pickdatabaseviewmodel.h"
#include "app/plentorwindows.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "tests/app/support/hubfixture.h"
#include "tests/app/support/mainwindowsetup.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <optional>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell::app;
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
    bool accepted = false;
};

} // namespace

class WindowServiceTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_main = nullptr;
    std::unique_ptr<PlentorWindows> m_windows;
    QTemporaryDir m_dir;
    QString m_previous;

    // The file dialog is an item inside the owner window; its list fills from the working folder.
    QQuickItem *waitForPicker()
    {
        // A closed picker's items may linger hidden until Qt deletes them: take the visible one.
        QQuickItem *field = nullptr;
        if (!QTest::qWaitFor([&] {
                field = visiblePickerField();
                return field != nullptr;
            }, 10000))
            return nullptr;
        return field;
    }

    QQuickItem *visiblePickerField() const
    {
        for (QQuickItem *field : m_main->findChildren<QQuickItem *>(QStringLiteral("fileNameTextField")))
            if (field->isVisible())
                return field;
        return nullptr;
    }

    // Types a name into the save picker's name box (replacing the suggestion) and accepts.
    void typeName(const QString &name)
    {
        QQuickItem *field = waitForPicker();
        QVERIFY(field);
        field->setProperty("text", QString());
        field->forceActiveFocus();
        vintrell::testing::TypeText(m_main, name);
        // Return in the name box only finishes the edit; the dialog's accept button does the rest.
        QTest::keyClick(m_main, Qt::Key_Return);
        pressSave();
    }

    // Qt 6.4's dialog labels its accept button "Open" in save mode too.
    void pressSave()
    {
        QQuickItem *save = nullptr;
        for (QQuickItem *button : m_main->findChildren<QQuickItem *>())
            if (button->isVisible() && button->inherits("QQuickAbstractButton")
                && button->property("text").toString() == u"Open")
                save = button;
        QVERIFY(save);
        const QPoint centre = save->mapToScene(QPointF(save->width() / 2, save->height() / 2)).toPoint();
        QTest::mouseClick(m_main, Qt::LeftButton, {}, centre);
    }

    template<typename Pick>
    void start(Pick pick, std::optional<Path> &out)
    {
        TaskStarter::StartUi([](Pick p, std::optional<Path> &o) -> QCoro::Task<> { o = co_await p(); }(pick, out));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        m_engine = vintrell::testing::NewWindowEngine(this);
        m_main = vintrell::testing::ShowMainWindow(QSize(1000, 700));
        QVERIFY(m_main);
        m_windows = std::make_unique<PlentorWindows>(m_engine, [] { return WindowRegistry::instance()->owner(); });
    }

    void cleanupTestCase()
    {
        m_windows.reset();
        delete m_main;
        QDir::setCurrent(m_previous);
    }

    void pickerOptions_data()
    {
        QTest::addColumn<FilePickerOptions>("options");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("CSV") << PlentorWindows::CsvPicker(QStringLiteral("Choose the CSV file for City")) << false
                             << QStringLiteral("Choose the CSV file for City")
                             << QStringList{QStringLiteral("CSV file (*.csv *.txt)"), QStringLiteral("Any file (*)")}
                             << QString() << QString();
        QTest::newRow("open project") << PlentorWindows::ProjectPicker() << false
                                      << QStringLiteral("Choose a SQL Plentor project file")
                                      << QStringList{QStringLiteral("SQL Plentor project (*.plentor.json)"),
                                                     QStringLiteral("JSON (*.json)")}
                                      << QString() << QString();
        QTest::newRow("save project") << PlentorWindows::SaveProjectPicker(QStringLiteral("Sales.plentor.json")) << true
                                      << QStringLiteral("Save the SQL Plentor project file")
                                      << QStringList{QStringLiteral("SQL Plentor project (*.plentor.json)")}
                                      << QStringLiteral("json") << QStringLiteral("Sales.plentor.json");
        QTest::newRow("save script") << PlentorWindows::SaveScriptPicker(QStringLiteral("Sales-fill.sql")) << true
                                     << QStringLiteral("Save the fill script")
                                     << QStringList{QStringLiteral("SQL script (*.sql)")} << QStringLiteral("sql")
                                     << QStringLiteral("Sales-fill.sql");
    }

    void pickerOptions()
    {
        QFETCH(FilePickerOptions, options);
        QFETCH(bool, save);
        QFETCH(QString, title);
        QFETCH(QStringList, filters);
        QFETCH(QString, suffix);
        QFETCH(QString, suggested);
        QCOMPARE(options.save, save);
        QCOMPARE(options.title, title);
        QCOMPARE(options.nameFilters, filters);
        QCOMPARE(options.defaultSuffix, suffix);
        QCOMPARE(options.suggestedName, suggested);
    }

    void cancelledPickerGivesNothing()
    {
        std::optional<Path> path;
        start([this] { return m_windows->PickSaveScriptAsync(QStringLiteral("Sales-fill.sql")); }, path);
        QQuickItem *field = waitForPicker();
        QVERIFY(field);
        // The suggestion is in the name box.
        QCOMPARE(field->property("text").toString(), QStringLiteral("Sales-fill.sql"));
        QTest::keyClick(m_main, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(path.has_value(), 10000);
        QVERIFY(!path->has_value());
    }

    void typedProjectNameGetsTheDefaultExtension()
    {
        std::optional<Path> path;
        start([this] { return m_windows->PickSaveProjectAsync(QStringLiteral("Sales.plentor.json")); }, path);
        typeName(QStringLiteral("newname"));
        QTRY_VERIFY_WITH_TIMEOUT(path.has_value(), 10000);
        QVERIFY(path->has_value());
        QCOMPARE(**path, QDir(m_dir.path()).filePath(QStringLiteral("newname.json")));
    }

    // An existing file is named only after the replace question: No gives nothing, Yes the path.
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
        const QString existing = QDir(m_dir.path()).filePath(QStringLiteral("old-fill.sql"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        std::optional<Path> path;
        start([this] { return m_windows->PickSaveScriptAsync(QStringLiteral("Sales-fill.sql")); }, path);
        typeName(QStringLiteral("old-fill.sql"));
        QQuickWindow *question = vintrell::testing::WaitForNewDialog(m_main);
        QVERIFY(question);
        QCOMPARE(question->transientParent(), m_main);
        QCOMPARE(question->findChild<QQuickItem *>(QStringLiteral("QuestionText"))->property("text").toString(),
                 QStringLiteral("Replace old-fill.sql?"));
        QVERIFY(!path.has_value());
        QVERIFY(vintrell::testing::Click(question, button));
        QTRY_VERIFY_WITH_TIMEOUT(path.has_value(), 10000);
        QCOMPARE(path->has_value(), kept);
        if (kept)
            QCOMPARE(**path, existing);
    }

    void newScriptFileAsksNothing()
    {
        std::optional<Path> path;
        start([this] { return m_windows->PickSaveScriptAsync(QStringLiteral("Sales-fill.sql")); }, path);
        QVERIFY(waitForPicker());
        pressSave();
        QTRY_VERIFY_WITH_TIMEOUT(path.has_value(), 10000);
        QCOMPARE(path->value_or(QString()), QDir(m_dir.path()).filePath(QStringLiteral("Sales-fill.sql")));
        QCOMPARE(WindowRegistry::instance()->lastOpen(), m_main);
    }

    void fillWindowShowsTheChoices_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Fill") << QStringLiteral("FillButton") << true;
        QTest::newRow("Cancel") << QStringLiteral("CancelButton") << false;
        QTest::newRow("title bar") << QStringLiteral("close") << false;
    }

    void fillWindowShowsTheChoices()
    {
        QFETCH(QString, action);
        QFETCH(bool, accepted);
        m_windows->setFillWindowUrl(QUrl::fromLocalFile(QStringLiteral(DATA_DIR "/TestFillWindow.qml")));
        Choices choices;
        bool closed = false;
        TaskStarter::StartUi([](PlentorWindows *w, Choices *c, bool &done) -> QCoro::Task<> {
            co_await w->ShowFillAsync(c);
            done = true;
        }(m_windows.get(), &choices, closed));
        QQuickWindow *window = vintrell::testing::WaitForNewDialog(m_main);
        QVERIFY(window);
        QCOMPARE(window->property("model").value<QObject *>(), &choices);
        QCOMPARE(window->transientParent(), m_main);
        QVERIFY(!closed);
        if (action == u"close")
            window->close();
        else
            QVERIFY(vintrell::testing::Click(window, action));
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        QCOMPARE(choices.accepted, accepted);
        m_windows->setFillWindowUrl(PlentorWindows::FillWindowUrl());
    }

    void noOwnerShowsNothing()
    {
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
        for (const auto *answer : {&script, &csv, &project, &saveProject}) {
            QVERIFY(answer->has_value());
            QVERIFY(!(*answer)->has_value());
        }
        QVERIFY(filled);
        QCOMPARE(WindowRegistry::instance()->windows().size(), open);
        QVERIFY(!visiblePickerField());
    }
};

QTEST_MAIN(WindowServiceTest)
#include "windowservice_qtest.moc"

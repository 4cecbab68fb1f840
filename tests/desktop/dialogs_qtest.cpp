/*
 * Drives dialogs in real windows: yes/no questions, a question asked from another dialog, the
 * about window, and the registry that knows which windows are open. Each dialog is awaited in a
 * coroutine started through TaskStarter, which stores the result in an optional; the test acts on
 * the window and waits for that optional to fill. The main window registered in initTestCase
 * serves all tests as the owner of last resort. Each test has to leave it as the last open window,
 * because the next one compares against that state.
 */
#include "desktop/ViewModels/aboutviewmodel.h"
#include "desktop/dialoghost.h"
#include "desktop/dialogservice.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <optional>

// A statically linked QML plugin has to be imported by name, or the linker may drop it and the
// engine would not find its types.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell::desktop;

namespace {

WindowRegistry *registry()
{
    return WindowRegistry::instance();
}

// Clicks the middle of an item found by object name, in the window's own coordinates. If the item
// is missing the test is marked as failed, but QVERIFY2 returns from this helper only, so the
// caller still runs on into its next wait.
void click(QQuickWindow *window, const QString &objectName)
{
    auto *item = window->findChild<QQuickItem *>(objectName);
    QVERIFY2(item, qPrintable(objectName));
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, centre);
}

} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // Has no parent, so cleanupTestCase deletes it. The engine is a child of the test object and
    // goes later, with it.
    QQuickWindow *m_main = nullptr;

    // Starts a question and waits until its dialog is open and active.
    QQuickWindow *ask(DialogService &service, std::optional<bool> &answer)
    {
        // Read before the question starts, because afterwards the last open window may already be
        // the new dialog.
        QWindow *before = registry()->lastOpen();
        // The lambda captures nothing on purpose: it is a temporary that is gone after this
        // statement, while the coroutine lives on, and captures would go with it. Parameters are
        // kept in the coroutine's frame. They are references, though, so the service and the
        // answer must outlive the question.
        TaskStarter::StartUi([](DialogService &s, std::optional<bool> &a) -> QCoro::Task<> {
            a = co_await s.ConfirmAsync(QStringLiteral("Remove it?"), QStringLiteral("Nothing else changes."));
        }(service, answer));
        return vintrell::testing::WaitForNewDialog(before);
    }

private slots:
    void initTestCase()
    {
        m_engine = new QQmlEngine(this);
        vintrell::testing::PrepareEngine(*m_engine);
        m_main = new QQuickWindow();
        m_main->resize(900, 600);
        m_main->show();
        registry()->setMainWindow(m_main);
        QVERIFY(QTest::qWaitForWindowExposed(m_main, 5000));
    }

    void cleanupTestCase() { delete m_main; }

    // Only the Yes button may answer true; Enter counts as a no. The lowercase actions are not
    // object names: confirmAnswers turns them into a key press or a close and treats anything else
    // as a button to click.
    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Yes") << QStringLiteral("YesButton") << true;
        QTest::newRow("No") << QStringLiteral("NoButton") << false;
        QTest::newRow("Enter") << QStringLiteral("enter") << false;
        QTest::newRow("Escape") << QStringLiteral("escape") << false;
        QTest::newRow("close button") << QStringLiteral("close") << false;
    }

    void confirmAnswers()
    {
        QFETCH(QString, action);
        QFETCH(bool, expected);
        DialogService service(m_engine, [] { return registry()->owner(); });
        std::optional<bool> answer;
        QQuickWindow *dialog = ask(service, answer);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Vintrell"));
        QCOMPARE(dialog->transientParent(), m_main);
        QCOMPARE(dialog->modality(), Qt::WindowModal);
        QCOMPARE(dialog->width(), 480);
        if (action == u"enter")
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (action == u"escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (action == u"close")
            dialog->close();
        else
            click(dialog, action);
        // The answer arrives through the event loop after the dialog is dismissed, and it may be
        // read only once it is there.
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
        QCOMPARE(*answer, expected);
        // Waits until the registry has let go of the dialog. Otherwise the next row would take the
        // closing dialog for the window that was open before its own.
        QTRY_COMPARE_WITH_TIMEOUT(registry()->lastOpen(), m_main, 5000);
    }

    void noOwnerAnswersNoAndShowsNothing()
    {
        DialogService service(m_engine, [] { return static_cast<QWindow *>(nullptr); });
        const qsizetype open = registry()->windows().size();
        std::optional<bool> answer;
        TaskStarter::StartUi([](DialogService &s, std::optional<bool> &a) -> QCoro::Task<> {
            a = co_await s.ConfirmAsync(QStringLiteral("Q"), QStringLiteral("D"));
        }(service, answer));
        // Checked without waiting: with no owner the coroutine has to run to its end inside
        // StartUi.
        QVERIFY(answer.has_value());
        QCOMPARE(*answer, false);
        QCOMPARE(registry()->windows().size(), open);
    }

    void dialogOpenedFromADialogIsOwnedByIt()
    {
        // The owner is looked up through a function for each question. That is how one service
        // gives the first dialog the main window as owner and the second dialog the first.
        DialogService service(m_engine, [] { return registry()->owner(); });
        std::optional<bool> first;
        std::optional<bool> second;
        QQuickWindow *outer = ask(service, first);
        QVERIFY(outer);
        QQuickWindow *inner = ask(service, second);
        QVERIFY(inner);
        QCOMPARE(inner->transientParent(), outer);
        click(inner, QStringLiteral("YesButton"));
        QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), 5000);
        // Answering the inner question must leave the outer one pending; it gets its own answer,
        // false, when its window is closed below.
        QVERIFY(!first.has_value());
        QTRY_COMPARE_WITH_TIMEOUT(registry()->lastOpen(), outer, 5000);
        outer->close();
        QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), 5000);
        QCOMPARE(*second, true);
        QCOMPARE(*first, false);
    }

    void registryAnswersItsThreeQuestions()
    {
        QQuickWindow a;
        QQuickWindow b;
        a.show();
        b.show();
        registry()->add(&a);
        registry()->add(&b);
        QCOMPARE(registry()->lastOpen(), &b);
        b.hide();
        // Hidden but not closed: still open, no longer visible.
        QCOMPARE(registry()->lastOpen(), &b);
        QCOMPARE(registry()->lastVisible(), &a);
        b.show();
        b.close();
        // Closing, unlike hiding, takes a window out of the registry. The check allows the event
        // loop some time for it.
        QTRY_COMPARE_WITH_TIMEOUT(registry()->lastOpen(), &a, 5000);
        {
            // This window is destroyed without being closed. The registry must have forgotten it
            // by the end of the block, so the check after it does not wait.
            QQuickWindow c;
            c.show();
            registry()->add(&c);
            QCOMPARE(registry()->lastOpen(), &c);
        }
        QCOMPARE(registry()->lastOpen(), &a);
        a.close();
        // With the extra windows closed, the owner is the main window again, although it was never
        // added by this test.
        QTRY_COMPARE_WITH_TIMEOUT(registry()->owner(), m_main, 5000);
        QCOMPARE(registry()->mainWindow(), m_main);
    }

    void aboutShowsUnknownVersionAndMailsWithTheNameAlone()
    {
        AboutViewModel model(QStringLiteral("Vintrell SQL Plentor"), QStringLiteral("A note."));
        QCOMPARE(model.versionText(), QStringLiteral("Version unknown"));
        QCOMPARE(model.title(), QStringLiteral("About Vintrell SQL Plentor"));
        QCOMPARE(model.supportMailLink(), QStringLiteral("mailto:support@vintrell.example?subject=Vintrell%20SQL%20Plentor"));
        // With a version, the mail subject is the name, a space and the version, so "Plentor" and
        // "2.0.1" give Plentor%202.0.1. The model above has no version and its subject ends after
        // the name.
        AboutViewModel versioned(QStringLiteral("Plentor"), QString(), QStringLiteral("2.0.1"));
        QCOMPARE(versioned.versionText(), QStringLiteral("Version 2.0.1"));
        QCOMPARE(versioned.supportMailLink(), QStringLiteral("mailto:support@vintrell.example?subject=Plentor%202.0.1"));

        std::optional<QVariant> closed;
        TaskStarter::StartUi([](QQmlEngine *engine, AboutViewModel *m, QWindow *owner,
                                std::optional<QVariant> &out) -> QCoro::Task<> {
            out = co_await DialogHost::ShowAsync(engine, DialogService::AboutWindowUrl(), m, owner, false);
        }(m_engine, &model, m_main, closed));
        QTRY_VERIFY_WITH_TIMEOUT(registry()->lastOpen() != m_main, 5000);
        auto *dialog = qobject_cast<QQuickWindow *>(registry()->lastOpen());
        QVERIFY(QTest::qWaitForWindowExposed(dialog, 5000));
        QCOMPARE(dialog->title(), QStringLiteral("About Vintrell SQL Plentor"));
        auto *version = dialog->findChild<QQuickItem *>(QStringLiteral("VersionText"));
        QVERIFY(version);
        QCOMPARE(version->property("text").toString(), QStringLiteral("Version unknown"));
        // This dialog is not opened through ask, so the test itself has to make it active before
        // sending the key.
        dialog->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(dialog, 5000));
        QTest::keyClick(dialog, Qt::Key_Escape);
        // The model is a local that the dialog uses, so the test must not return before the dialog
        // has ended.
        QTRY_VERIFY_WITH_TIMEOUT(closed.has_value(), 5000);
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_qtest.moc"

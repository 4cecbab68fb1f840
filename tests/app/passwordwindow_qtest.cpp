// The SQL-login password window through the window service, shown for real offscreen: what it
// says, what each way of closing it answers, and that the typed text leaves no trace.

#include "app/passwordviewmodel.h"
#include "app/plentorwindows.h"
#include "core/diagnosticlog.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "tests/app/support/hubfixture.h"
#include "tests/app/support/mainwindowsetup.h"
#include "tests/core/support/logcapture.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <optional>

// Links in the static QML plugin that holds the window's module; without the reference the import
// would fail.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell::app;
using vintrell::desktop::TaskStarter;
using vintrell::desktop::WindowRegistry;

namespace {

using Answer = std::optional<SqlPasswordAnswer>;

QQuickItem *item(QQuickWindow *window, const QString &name)
{
    return window->findChild<QQuickItem *>(name);
}

} // namespace

class PasswordWindowTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // Owner of the password windows. It is made before the window service and deleted after it.
    QQuickWindow *m_main = nullptr;
    std::unique_ptr<PlentorWindows> m_windows;

    // Asks through the window service and waits until the password window is open and active.
    QQuickWindow *ask(std::optional<Answer> &out, QString reason = QString(), QString server = QStringLiteral("sqlhost"))
    {
        // Read before the task starts, because the password window may already be open when
        // StartUi returns; the wait then looks for a window other than this one.
        QWindow *before = WindowRegistry::instance()->lastOpen();
        // The coroutine takes parameters and captures nothing: parameters are kept in its frame,
        // while captures would die with the temporary lambda. The result goes through a reference,
        // so the caller's variable must live until the window has closed.
        TaskStarter::StartUi([](PlentorWindows *w, QString s, QString r, std::optional<Answer> &o) -> QCoro::Task<> {
            // The result has two levels. The outer optional is filled once the window has closed;
            // the inner one holds a password only if the user gave one.
            o = co_await w->AskPasswordAsync(s, QStringLiteral("sa"), r);
        }(m_windows.get(), std::move(server), std::move(reason), out));
        return vintrell::testing::WaitForNewDialog(before);
    }

private slots:
    // One engine and one main window serve all tests and data rows, so every test has to leave its
    // password window closed.
    void initTestCase()
    {
        m_engine = vintrell::testing::NewWindowEngine(this);
        m_main = vintrell::testing::ShowMainWindow(QSize(900, 600));
        QVERIFY(m_main);
        // The owner is looked up through the callback when needed and not fixed here;
        // noOwnerGivesNoAnswerAtOnce() passes one that returns null.
        m_windows = std::make_unique<PlentorWindows>(m_engine, [] { return WindowRegistry::instance()->owner(); });
    }

    void cleanupTestCase()
    {
        m_windows.reset();
        delete m_main;
    }

    void showsHeadingAndBoxWithFocus()
    {
        std::optional<Answer> answer;
        QQuickWindow *dialog = ask(answer);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("SQL login password"));
        QCOMPARE(dialog->width(), 460);
        QCOMPARE(dialog->transientParent(), m_main);
        QCOMPARE(item(dialog, QStringLiteral("Heading"))->property("text").toString(),
                 QStringLiteral("Password for sa on sqlhost"));
        QQuickItem *box = item(dialog, QStringLiteral("PasswordBox"));
        // Focus arrives only after the window is active, so it is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(box->hasActiveFocus(), 5000);
        QCOMPARE(box->property("passwordCharacter").toString(), QStringLiteral("\u2022"));
        QCOMPARE(box->property("placeholderText").toString(), QStringLiteral("Password"));
        QCOMPARE(item(dialog, QStringLiteral("RememberBox"))->property("checked").toBool(), false);
        // The show/hide toggle reveals the typed text and masks it again.
        const int masked = box->property("echoMode").toInt();
        QVERIFY(vintrell::testing::Click(dialog, QStringLiteral("RevealButton")));
        // Compared with the mode read at the start, so the test does not depend on which masking
        // mode the box uses.
        QVERIFY(box->property("echoMode").toInt() != masked);
        QVERIFY(vintrell::testing::Click(dialog, QStringLiteral("RevealButton")));
        QCOMPARE(box->property("echoMode").toInt(), masked);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
        // Escape fills the outer optional and leaves the inner one empty.
        QVERIFY(!answer->has_value());
    }

    void reasonShownOnlyWhenItSaysSomething_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("shown");
        QTest::newRow("null") << QString() << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
        // Made of space, tab and newline only: it is not empty, yet it must be hidden like the
        // empty text.
        QTest::newRow("blank") << QStringLiteral(" \t\n ") << false;
        QTest::newRow("a sentence") << QStringLiteral("SQL Server refused the password.") << true;
    }

    void reasonShownOnlyWhenItSaysSomething()
    {
        QFETCH(QString, reason);
        QFETCH(bool, shown);
        std::optional<Answer> answer;
        QQuickWindow *dialog = ask(answer, reason);
        QVERIFY(dialog);
        QQuickItem *line = item(dialog, QStringLiteral("Reason"));
        QCOMPARE(line->isVisible(), shown);
        if (shown)
            QCOMPARE(line->property("text").toString(), reason);
        // The window is as high as what it shows, OK and Cancel included, and cannot be resized.
        QCOMPARE(dialog->height(), qCeil(dialog->property("fitHeight").toDouble()));
        // Equal smallest and largest sizes are what keep the window from being resized.
        QCOMPARE(dialog->minimumSize(), dialog->size());
        QCOMPARE(dialog->maximumSize(), dialog->size());
        const QStringList outside = vintrell::testing::ItemsOutside(dialog);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u'\n')));
        dialog->close();
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
        QVERIFY(!answer->has_value());
    }

    // Each way of closing: typed text (spaces are a password too), the Remember box, and the
    // three ways of giving no answer. After either button the box is empty.
    void answers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("tick");
        // Holds either the objectName of a button to click or one of the words enter, escape and
        // close, which answers() handles itself.
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("answered");
        QTest::newRow("OK button") << QStringLiteral("pa ss") << false << QStringLiteral("OkButton") << true;
        QTest::newRow("Enter, Remember ticked") << QStringLiteral("s3cret!") << true << QStringLiteral("enter") << true;
        // The three spaces must come back unchanged, so trimming the password anywhere on the way
        // would fail this row.
        QTest::newRow("only spaces, as typed") << QStringLiteral("   ") << false << QStringLiteral("enter") << true;
        // Remember is ticked here to show that Cancel drops the tick along with the text.
        QTest::newRow("Cancel button") << QStringLiteral("typed") << true << QStringLiteral("CancelButton") << false;
        QTest::newRow("Escape") << QStringLiteral("typed") << false << QStringLiteral("escape") << false;
        QTest::newRow("title bar") << QStringLiteral("typed") << false << QStringLiteral("close") << false;
    }

    void answers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, tick);
        QFETCH(QString, close);
        QFETCH(bool, answered);
        std::optional<Answer> answer;
        QQuickWindow *dialog = ask(answer);
        QVERIFY(dialog);
        QQuickItem *box = item(dialog, QStringLiteral("PasswordBox"));
        QTRY_VERIFY_WITH_TIMEOUT(box->hasActiveFocus(), 5000);
        // A start value the box never holds, so a box that was emptied can be told from one that
        // sent no change at all.
        QString lastText = QStringLiteral("untouched");
        // Connected by signature, since the box is known here only as a QQuickItem, which has no
        // textChanged signal in C++. The names are matched at run time, so noteText must stay a
        // slot.
        connect(box, SIGNAL(textChanged()), this, SLOT(noteText()));
        m_lastText = &lastText;
        vintrell::testing::TypeText(dialog, typed);
        QCOMPARE(box->property("text").toString(), typed);
        if (tick)
            QVERIFY(vintrell::testing::Click(dialog, QStringLiteral("RememberBox")));
        // Clicking the check box takes the focus; Enter is pressed in the box.
        if (close == u"enter") {
            box->forceActiveFocus();
            QTest::keyClick(dialog, Qt::Key_Return);
        } else if (close == u"escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (close == u"close") {
            dialog->close();
        } else {
            QVERIFY(vintrell::testing::Click(dialog, close));
        }
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
        // lastText is a local variable; the watch ends here so that a later text change cannot
        // write through the pointer.
        m_lastText = nullptr;
        QCOMPARE(answer->has_value(), answered);
        if (answered) {
            QCOMPARE((*answer)->Password, typed);
            QCOMPARE((*answer)->Remember, tick);
        }
        // Closing from the title bar is left out of this check. QString() equals any empty text,
        // so null and empty both pass.
        if (close != u"close")
            QCOMPARE(lastText, QString());
        // The next ask() remembers the last open window, so this password window must be gone from
        // the registry first.
        QTRY_COMPARE_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen(), m_main, 5000);
    }

    void okWithAnEmptyBoxStaysOpenWithTheFocusInTheBox()
    {
        std::optional<Answer> answer;
        QQuickWindow *dialog = ask(answer);
        QVERIFY(dialog);
        QQuickItem *box = item(dialog, QStringLiteral("PasswordBox"));
        // Moves the focus away first; otherwise finding it in the box after the click would prove
        // nothing.
        item(dialog, QStringLiteral("RememberBox"))->forceActiveFocus();
        QVERIFY(!box->hasActiveFocus());
        QVERIFY(vintrell::testing::Click(dialog, QStringLiteral("OkButton")));
        QTRY_VERIFY_WITH_TIMEOUT(box->hasActiveFocus(), 5000);
        // Nothing signals that a window stayed open, so a short wait gives an unwanted close time
        // to happen.
        QTest::qWait(100);
        QVERIFY(!answer.has_value());
        QVERIFY(dialog->isVisible());
        QTest::keyClick(dialog, Qt::Key_Return);
        QTest::qWait(100);
        QVERIFY(!answer.has_value());
        // The letter is typed without setting the focus again, so it arrives only if the refused
        // OK really left the focus in the box.
        vintrell::testing::TypeText(dialog, QStringLiteral("x"));
        QTest::keyClick(dialog, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
        // The first star opens the outer optional (closed), the second the inner one (a password
        // was given).
        QCOMPARE(**answer, (SqlPasswordAnswer{QStringLiteral("x"), false}));
    }

    void noOwnerGivesNoAnswerAtOnce()
    {
        // The cast gives the lambda the return type QWindow *; a bare nullptr would make it
        // nullptr_t.
        PlentorWindows windows(m_engine, [] { return static_cast<QWindow *>(nullptr); });
        const qsizetype open = WindowRegistry::instance()->windows().size();
        std::optional<Answer> answer;
        TaskStarter::StartUi([](PlentorWindows &w, std::optional<Answer> &o) -> QCoro::Task<> {
            o = co_await w.AskPasswordAsync(QStringLiteral("sqlhost"), QStringLiteral("sa"), QString());
        }(windows, answer));
        // Checked with no event loop in between: without an owner the task must finish inside
        // StartUi.
        QVERIFY(answer.has_value());
        QVERIFY(!answer->has_value());
        QCOMPARE(WindowRegistry::instance()->windows().size(), open);
    }

    // With the diagnostics log on, a typed password appears in no log line, and the answer's
    // text form leaves it out.
    void typedPasswordReachesNoLog()
    {
        // The time makes the text unlike anything else that might be logged, so a match can only
        // be the typed password.
        const QString secret = QStringLiteral("Zq7-unique-%1").arg(QDateTime::currentMSecsSinceEpoch());
        vintrell::testing::LogCapture log;
        // The marker has to turn up in the captured entries below. Without it, an empty capture
        // would pass the search for the password.
        vintrell::core::DiagnosticLog::Write(QStringLiteral("Log"), QStringLiteral("marker"));
        std::optional<Answer> answer;
        QQuickWindow *dialog = ask(answer, QStringLiteral("Type it again."));
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(item(dialog, QStringLiteral("PasswordBox"))->hasActiveFocus(), 5000);
        vintrell::testing::TypeText(dialog, secret);
        QTest::keyClick(dialog, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
        QVERIFY(answer->has_value());
        QVERIFY(!(*answer)->toString().contains(secret));
        QCOMPARE((*answer)->toString(), QStringLiteral("SqlPasswordAnswer { Remember = false }"));
        const QStringList entries = log.Entries();
        QVERIFY(entries.join(u'\n').contains(QStringLiteral("marker")));
        for (const QString &entry : entries)
            QVERIFY2(!entry.contains(secret), qPrintable(entry));
    }

public slots:
    // Records every text the box takes while a test watches it.
    void noteText()
    {
        if (m_lastText)
            *m_lastText = sender()->property("text").toString();
    }

private:
    // Points at a local variable of answers() while that test watches the box and is null
    // otherwise, which turns noteText() off.
    QString *m_lastText = nullptr;
};

QTEST_MAIN(PasswordWindowTest)
#include "passwordwindow_qtest.moc"

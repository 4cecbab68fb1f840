#include "desktop/operationstate.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using vintrell::desktop::OperationState;

namespace {

// The state's change signals in the order they were raised.
struct Changes
{
    explicit Changes(OperationState *state)
    {
        QObject::connect(state, &OperationState::isBusyChanged, state, [this] { names << QStringLiteral("busy"); });
        QObject::connect(state, &OperationState::progressChanged, state, [this] { names << QStringLiteral("progress"); });
        QObject::connect(state, &OperationState::errorChanged, state, [this] { names << QStringLiteral("error"); });
    }
    QStringList take() { return std::exchange(names, {}); }
    QStringList names;
};

} // namespace

class OperationStateTest : public QObject
{
    Q_OBJECT

private slots:
    void busyWhileAnyRunRuns()
    {
        OperationState state;
        Changes changes(&state);
        QVERIFY(!state.isBusy());
        const quint64 first = state.Begin();
        QVERIFY(state.isBusy());
        QCOMPARE(changes.take(), QStringList{QStringLiteral("busy")});
        // A second run while busy: a new number, and no change to say.
        const quint64 second = state.Begin();
        QVERIFY(second != first);
        QVERIFY(state.IsRunning(first) && state.IsRunning(second));
        QCOMPARE(changes.take(), QStringList{});
        // The runs end in any order; busy until the last.
        QVERIFY(state.End(first));
        QVERIFY(state.isBusy());
        QVERIFY(!state.IsRunning(first));
        QCOMPARE(changes.take(), QStringList{});
        // A run ends once: a second end, or the end of a number never begun, changes nothing.
        QVERIFY(!state.End(first));
        QVERIFY(!state.End(second + 100));
        QVERIFY(state.isBusy());
        QVERIFY(state.End(second));
        QVERIFY(!state.isBusy());
        QCOMPARE(changes.take(), QStringList{QStringLiteral("busy")});
        // Numbers are never given twice, so a late end of an old run cannot end a new one.
        const quint64 third = state.Begin();
        QVERIFY(third != first && third != second);
        QVERIFY(!state.End(first));
        QVERIFY(state.isBusy());
    }

    void progressOnlyOfRunsThatStillRun()
    {
        OperationState state;
        Changes changes(&state);
        const quint64 first = state.Begin();
        const quint64 second = state.Begin();
        changes.take();
        state.ShowStep(first, QStringLiteral("Reading"));
        QCOMPARE(state.progress(), std::optional<QString>(QStringLiteral("Reading")));
        QCOMPARE(changes.take(), QStringList{QStringLiteral("progress")});
        // The same line again says nothing.
        state.ShowStep(second, QStringLiteral("Reading"));
        QCOMPARE(changes.take(), QStringList{});
        QVERIFY(state.End(first));
        // A line of a run that has ended is dropped; the line of one still running shows.
        state.ShowStep(first, QStringLiteral("late line"));
        QCOMPARE(state.progress(), std::optional<QString>(QStringLiteral("Reading")));
        state.ShowStep(second, QStringLiteral("Filling"));
        QCOMPARE(state.progress(), std::optional<QString>(QStringLiteral("Filling")));
        changes.take();
        // The last end takes the line away first, then says it is no longer busy.
        QVERIFY(state.End(second));
        QCOMPARE(state.progress(), std::nullopt);
        QCOMPARE(changes.take(), (QStringList{QStringLiteral("progress"), QStringLiteral("busy")}));
        // Without a run no line shows.
        state.ShowStep(second, QStringLiteral("after the end"));
        QCOMPARE(state.progress(), std::nullopt);
        QCOMPARE(changes.take(), QStringList{});
    }

    void errorLineKeepsNoneApartFromEmpty_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isError");
        QTest::newRow("null") << QString() << false;
        QTest::newRow("empty") << QStringLiteral("") << true;
        QTest::newRow("sentence") << QStringLiteral("Sign in failed.") << true;
    }

    void errorLineKeepsNoneApartFromEmpty()
    {
        QFETCH(QString, text);
        QFETCH(bool, isError);
        OperationState state;
        Changes changes(&state);
        state.setErrorText(text);
        QCOMPARE(state.error().has_value(), isError);
        QCOMPARE(state.errorText(), text);
        QCOMPARE(state.errorText().isNull(), text.isNull());
        QCOMPARE(changes.take(), isError ? QStringList{QStringLiteral("error")} : QStringList{});
        // The same error again says nothing; clearing it says so once.
        state.setErrorText(text);
        QCOMPARE(changes.take(), QStringList{});
        state.setError(std::nullopt);
        QCOMPARE(changes.take(), isError ? QStringList{QStringLiteral("error")} : QStringList{});
        QVERIFY(state.errorText().isNull());
    }

    void errorOutlivesTheRuns()
    {
        OperationState state;
        const quint64 run = state.Begin();
        state.setError(QStringLiteral("The server refused the password."));
        QVERIFY(state.End(run));
        QCOMPARE(state.error(), std::optional<QString>(QStringLiteral("The server refused the password.")));
    }
};

QTEST_GUILESS_MAIN(OperationStateTest)
#include "operationstate_qtest.moc"

#include "desktop/asynccommand.h"
#include "desktop/asyncgate.h"
#include "desktop/command.h"
#include "desktop/taskstarter.h"
#include "desktop/uifailurehook.h"
#include "tests/core/support/logcapture.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace vintrell::desktop;
using vintrell::core::CancellationSource;
using vintrell::core::CancellationToken;

// Lets a test decide when an awaiting body goes on.
class Trigger : public QObject
{
    Q_OBJECT
signals:
    void fire();
};

class CommandsTest : public QObject
{
    Q_OBJECT

    int m_hooked = 0;

private slots:
    void init()
    {
        m_hooked = 0;
        UiFailureHook::SetHandler([this](std::exception_ptr) { ++m_hooked; });
    }

    void cleanup() { UiFailureHook::SetHandler({}); }

    void commandRunsOnlyWhenAllowedAndHandsFailuresToTheHook()
    {
        bool allowed = false;
        int runs = 0;
        Command command([&] { ++runs; throw std::runtime_error("boom"); }, [&] { return allowed; });
        QSignalSpy canRunChanged(&command, &Command::canRunChanged);
        command.execute();
        QCOMPARE(runs, 0);
        allowed = true;
        command.refresh();
        QVERIFY(command.canRun());
        QCOMPARE(canRunChanged.count(), 1);
        command.execute();
        QCOMPARE(runs, 1);
        QCOMPARE(m_hooked, 1);
    }

    void asyncCommandRunsOnceAtATimeAndCancels()
    {
        Trigger trigger;
        int started = 0;
        bool sawCancel = false;
        AsyncCommand command([&](CancellationToken token) -> QCoro::Task<> {
            ++started;
            co_await qCoro(&trigger, &Trigger::fire);
            sawCancel = token.isCancellationRequested();
            token.throwIfCancellationRequested();
        });
        QVERIFY(command.canRun());
        QVERIFY(!command.cancelCommand()->canRun());
        command.execute();
        QVERIFY(command.running());
        QVERIFY(!command.canRun());
        QVERIFY(command.cancelCommand()->canRun());
        command.execute();
        QCOMPARE(started, 1);
        command.cancelCommand()->execute();
        emit trigger.fire();
        QTRY_VERIFY_WITH_TIMEOUT(!command.running(), 5000);
        QVERIFY(sawCancel);
        // A cancelled body never reaches the hook.
        QCOMPARE(m_hooked, 0);
        QVERIFY(command.canRun());
        QVERIFY(!command.cancelCommand()->canRun());
    }

    void restartingCommandCancelsTheRunningBodyAndStaysRunningUntilTheNewestEnds()
    {
        Trigger first, second;
        QList<CancellationToken> tokens;
        int ended = 0;
        AsyncCommand command(
            [&](CancellationToken token) -> QCoro::Task<> {
                const bool isFirst = tokens.isEmpty();
                tokens << token;
                if (isFirst)
                    co_await qCoro(&first, &Trigger::fire);
                else
                    co_await qCoro(&second, &Trigger::fire);
                ++ended;
                token.throwIfCancellationRequested();
            },
            {}, nullptr, AsyncCommand::Overlap::Restart);
        command.execute();
        QVERIFY(command.canRun());
        command.execute();
        QCOMPARE(tokens.size(), 2);
        QVERIFY(tokens[0].isCancellationRequested());
        QVERIFY(!tokens[1].isCancellationRequested());
        // The superseded run ends; the newest still runs.
        emit first.fire();
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 5000);
        QVERIFY(command.running());
        QVERIFY(command.cancelCommand()->canRun());
        command.cancelCommand()->execute();
        QVERIFY(tokens[1].isCancellationRequested());
        emit second.fire();
        QTRY_VERIFY_WITH_TIMEOUT(!command.running(), 5000);
        QCOMPARE(m_hooked, 0);
        QVERIFY(!command.cancelCommand()->canRun());
    }

    void failingBodyReachesTheHookOnce()
    {
        Trigger trigger;
        AsyncCommand command([&](CancellationToken) -> QCoro::Task<> {
            co_await qCoro(&trigger, &Trigger::fire);
            throw std::runtime_error("body failed");
        });
        bool awaited = false;
        auto waiter = [&]() -> QCoro::Task<> {
            co_await command.executeAsync();
            awaited = true;
        };
        TaskStarter::StartUi(waiter());
        emit trigger.fire();
        QTRY_VERIFY_WITH_TIMEOUT(awaited, 5000);
        QCOMPARE(m_hooked, 1);
        QVERIFY(!command.running());
    }

    void starters()
    {
        vintrell::testing::LogCapture log;
        TaskStarter::StartUi([]() -> QCoro::Task<> { throw std::runtime_error("ui"); co_return; }());
        QCOMPARE(m_hooked, 1);
        TaskStarter::StartBackground([]() -> QCoro::Task<> { throw std::runtime_error("background"); co_return; }());
        QCOMPARE(m_hooked, 1);
        const QStringList lines = log.Entries(QStringLiteral("Task"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.constFirst().startsWith(QStringLiteral("A background task failed: ")));
        QVERIFY(lines.constFirst().contains(QStringLiteral("background")));
    }

    void gateServesInOrderSkipsCancelledAndFreesOnFailure()
    {
        AsyncGate gate;
        QStringList order;
        Trigger release;
        CancellationSource cancelB;
        bool bCancelled = false;
        auto holder = [&](QString name, CancellationToken token) -> QCoro::Task<> {
            try {
                auto lease = co_await gate.WaitAsync(token);
                order << name;
                co_await qCoro(&release, &Trigger::fire);
            } catch (const vintrell::core::OperationCancelled &) {
                bCancelled = true;
            }
        };
        TaskStarter::StartUi(holder(QStringLiteral("a"), {}));
        TaskStarter::StartUi(holder(QStringLiteral("b"), cancelB.token()));
        TaskStarter::StartUi(holder(QStringLiteral("c"), {}));
        TaskStarter::StartUi(holder(QStringLiteral("d"), {}));
        QCOMPARE(order, QStringList{QStringLiteral("a")});
        cancelB.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(bCancelled, 5000);
        QVERIFY(gate.busy());
        emit release.fire();
        QTRY_COMPARE_WITH_TIMEOUT(order, (QStringList{QStringLiteral("a"), QStringLiteral("c")}), 5000);
        emit release.fire();
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 5000);
        QCOMPARE(order.last(), QStringLiteral("d"));
        emit release.fire();
        QTRY_VERIFY_WITH_TIMEOUT(!gate.busy(), 5000);

        // A holder that fails still frees the slot.
        TaskStarter::StartUi([&]() -> QCoro::Task<> {
            auto lease = co_await gate.WaitAsync({});
            throw std::runtime_error("holder failed");
        }());
        QCOMPARE(m_hooked, 1);
        QVERIFY(!gate.busy());
    }
};

QTEST_GUILESS_MAIN(CommandsTest)
#include "commands_qtest.moc"

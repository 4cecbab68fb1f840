// The fill editor's parts on their own: the options row's part turns each edit into one edit of
// the settings and reports nothing while it is made; the runs part numbers the runs, keeps their
// lines and lets its commands run only when they may.

#include "app/editor/filloptionsviewmodel.h"
#include "app/editor/fillrunsviewmodel.h"
#include "engine/plan/fillsettings.h"
#include "tests/app/editor/notifyrecorder.h"

#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace vintrell;
using namespace vintrell::app;
using core::Decimal;

namespace {

engine::FillOptions saved(const QString &locale)
{
    engine::FillOptions::Fields fields;
    fields.Seed = 77;
    fields.Locale = locale;
    fields.EmptyFirst = true;
    fields.CheckConstraints = false;
    return engine::FillOptions(fields);
}

QString describe(const engine::FillOptions &options)
{
    return QStringLiteral("seed=%1 locale=%2 empty=%3 triggers=%4 checks=%5")
        .arg(options.Seed())
        .arg(options.Locale())
        .arg(int(options.EmptyFirst()))
        .arg(int(options.FireTriggers()))
        .arg(int(options.CheckConstraints()));
}

// An options part whose reports edit `options` in turn, as the editor's do.
struct ReportingOptions
{
    explicit ReportingOptions(const QString &locale = QStringLiteral("en"))
        : options(saved(locale)),
          part(options, [this](const FillOptionsViewModel::Edit &edit) {
              options = edit(options);
              ++reports;
          })
    {
    }
    engine::FillOptions options;
    int reports = 0;
    FillOptionsViewModel part;
};

// A runs part over work that the test ends by hand, with switches for when the preview and the
// writing commands may run.
struct Runs
{
    Runs()
    {
        FillRunsViewModel::Work work;
        const auto counted = [this](int &count) {
            return [this, &count](core::CancellationToken) -> QCoro::Task<> {
                ++count;
                co_return;
            };
        };
        work.Read = counted(reads);
        work.Preview = counted(previews);
        work.SaveScript = counted(scripts);
        work.Fill = counted(fills);
        work.OpenScript = [this]() -> QCoro::Task<> {
            ++opens;
            co_return;
        };
        work.CanPreview = [this] { return canPreview; };
        work.CanWrite = [this] { return canWrite; };
        part = std::make_unique<FillRunsViewModel>(std::move(work));
    }
    bool canPreview = true;
    bool canWrite = true;
    int reads = 0, previews = 0, scripts = 0, fills = 0, opens = 0;
    std::unique_ptr<FillRunsViewModel> part;
};

bool ran(desktop::AsyncCommand *command)
{
    bool done = false;
    auto waiter = [&]() -> QCoro::Task<> {
        co_await command->executeAsync();
        done = true;
    };
    auto task = waiter();
    return QTest::qWaitFor([&] { return done; }, 5000);
}

} // namespace

class FillPartsTest : public QObject
{
    Q_OBJECT

private slots:
    // The part shows the saved options, a language outside the list after the 18 of it, and
    // reports nothing while it is made.
    void optionsShowTheSavedOnesAndReportNothing()
    {
        ReportingOptions r(QStringLiteral("xx"));
        QCOMPARE(r.reports, 0);
        QCOMPARE(r.part.locales().size(), LocaleChoice::All().size() + 1);
        QCOMPARE(r.part.selectedLocaleIndex(), int(LocaleChoice::All().size()));
        const QVariantList listed = r.part.property("locales").toList();
        QCOMPARE(listed.size(), r.part.locales().size());
        QCOMPARE(listed.last().toMap().value(QStringLiteral("key")).toString(), QStringLiteral("xx"));
        QCOMPARE(listed.first().toMap().value(QStringLiteral("label")).toString(), LocaleChoice::All().first().Label());
        QCOMPARE(r.part.property("seed").toDouble(), 77.0);
        QVERIFY(r.part.emptyFirst() && !r.part.fireTriggers() && !r.part.checkConstraints());
    }

    void optionEditsBecomeOneEditEach_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("saved");
        QTest::newRow("seed, a half down") << "seed" << QVariant(QStringLiteral("2.5")) << "seed=2";
        QTest::newRow("seed, a half up") << "seed" << QVariant(3.5) << "seed=4";
        QTest::newRow("seed emptied") << "seed" << QVariant() << "seed=1";
        QTest::newRow("seed above") << "seed" << QVariant(3e9) << "seed=2147483647";
        QTest::newRow("language") << "selectedLocaleIndex" << QVariant(8) << "locale=fr";
        QTest::newRow("empty first") << "emptyFirst" << QVariant(false) << "empty=0";
        QTest::newRow("triggers") << "fireTriggers" << QVariant(true) << "triggers=1";
        QTest::newRow("checks") << "checkConstraints" << QVariant(true) << "checks=1";
    }

    // Each edit through the property a view binds reports once; what it reports is the saved
    // options with that one field changed, and the part then shows what the settings hold.
    void optionEditsBecomeOneEditEach()
    {
        QFETCH(QString, edit);
        QFETCH(QVariant, value);
        QFETCH(QString, saved);
        ReportingOptions r;
        // The saved options with the one field of `saved` changed.
        QStringList expected = describe(r.options).split(u' ');
        for (QString &field : expected)
            if (field.section(u'=', 0, 0) == saved.section(u'=', 0, 0))
                field = saved;
        testing::NotifyRecorder recorder(&r.part);
        QVERIFY(r.part.setProperty(edit.toLatin1().constData(), value));
        QCOMPARE(r.reports, 1);
        QCOMPARE(recorder.names, QStringList{edit == u"selectedLocaleIndex" ? QStringLiteral("selectedLocale") : edit});
        QCOMPARE(describe(r.options), expected.join(u' '));
        // The box shows the seed the settings got.
        QCOMPARE(r.part.seed(), std::optional<Decimal>(r.options.Seed()));
        // The same value again reports nothing.
        QVERIFY(r.part.setProperty(edit.toLatin1().constData(), r.part.property(edit.toLatin1().constData())));
        QCOMPARE(r.reports, 1);
    }

    // A run is busy from its start to its end, shows its progress only while it runs, and the
    // commands that may not run while busy say so and say so again after.
    void runsAreBusyWhileOneRuns()
    {
        Runs r;
        testing::NotifyRecorder recorder(r.part.get());
        QSignalSpy previewCan(r.part->previewCommand(), &desktop::AsyncCommand::canRunChanged);
        QVERIFY(r.part->previewCommand()->canRun() && r.part->fillCommand()->canRun());
        const quint64 first = r.part->Begin();
        const quint64 second = r.part->Begin();
        QVERIFY(r.part->isBusy());
        QVERIFY(!r.part->previewCommand()->canRun());
        QVERIFY(!r.part->saveScriptCommand()->canRun() && !r.part->fillCommand()->canRun());
        r.part->ShowStep(second, QStringLiteral("Writing"));
        QCOMPARE(r.part->property("progress").toString(), QStringLiteral("Writing"));
        r.part->End(second);
        QVERIFY(r.part->isBusy());
        r.part->ShowStep(second, QStringLiteral("Late"));
        QCOMPARE(r.part->progressText(), QStringLiteral("Writing"));
        r.part->End(first);
        QVERIFY(!r.part->isBusy());
        QVERIFY(!r.part->progress());
        QVERIFY(r.part->previewCommand()->canRun() && r.part->fillCommand()->canRun());
        QCOMPARE(recorder.names.count(QStringLiteral("isBusy")), 2);
        QVERIFY(previewCan.count() >= 2);
        // A predicate that changes is read again on Refresh.
        r.canPreview = false;
        r.part->Refresh();
        QVERIFY(!r.part->previewCommand()->canRun());
        QVERIFY(r.part->fillCommand()->canRun());
    }

    void runEndings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("done") << "done" << "" << "";
        QTest::newRow("cancelled") << "cancelled" << "" << "Cancelled. Nothing was changed.";
        QTest::newRow("failed") << "failed" << "The disk is full." << "";
    }

    // The busy wrapper clears both lines, shows the first line while the work runs, and turns a
    // cancellation into the cancelled message and a failure into the error line.
    void runEndings()
    {
        QFETCH(QString, ending);
        Runs r;
        r.part->setError(QStringLiteral("old error"));
        r.part->setMessage(QStringLiteral("old message"));
        QString shown;
        bool busy = false;
        bool cleared = false;
        auto task = r.part->RunAsync(
            [&](quint64) -> QCoro::Task<> {
                shown = r.part->progressText();
                busy = r.part->isBusy();
                cleared = !r.part->error() && !r.part->message();
                QTimer timer;
                timer.start(1);
                co_await timer;
                if (ending == u"cancelled")
                    throw core::OperationCancelled();
                if (ending == u"failed")
                    throw std::runtime_error("The disk is full.");
            },
            QStringLiteral("Making rows"));
        QTRY_VERIFY(!r.part->isBusy());
        QCOMPARE(shown, QStringLiteral("Making rows"));
        QVERIFY(busy && cleared);
        QTEST(r.part->errorText(), "error");
        QTEST(r.part->messageText(), "message");
    }

    // A failed save shows in the error line until a save works; any other error stays then.
    void saveFailuresGoWithTheNextSave()
    {
        Runs r;
        r.part->ShowSaveFailure(QStringLiteral("Could not save the fill."));
        QCOMPARE(r.part->errorText(), QStringLiteral("Could not save the fill."));
        r.part->ClearSaveFailure();
        QVERIFY(!r.part->error());
        r.part->ShowSaveFailure(QStringLiteral("Could not save the fill."));
        r.part->setError(QStringLiteral("The read failed."));
        r.part->ClearSaveFailure();
        QCOMPARE(r.part->errorText(), QStringLiteral("The read failed."));
    }

    // Each command runs its own work; the script can be opened once there is one.
    void commandsRunTheirWork()
    {
        Runs r;
        QVERIFY(ran(r.part->readCommand()));
        QVERIFY(ran(r.part->previewCommand()));
        QVERIFY(ran(r.part->saveScriptCommand()));
        QVERIFY(ran(r.part->fillCommand()));
        QCOMPARE((QList<int>{r.reads, r.previews, r.scripts, r.fills}), (QList<int>{1, 1, 1, 1}));
        QCOMPARE(r.part->readCancelCommand(), r.part->readCommand()->cancelCommand());
        QVERIFY(!r.part->openScriptCommand()->canRun());
        r.part->setScriptPath(QStringLiteral("/tmp/fill.sql"));
        QCOMPARE(r.part->property("scriptPath").toString(), QStringLiteral("/tmp/fill.sql"));
        QVERIFY(r.part->openScriptCommand()->canRun());
        QVERIFY(ran(r.part->openScriptCommand()));
        QCOMPARE(r.opens, 1);
        testing::NotifyRecorder recorder(r.part.get());
        r.part->setIsFilling(true);
        r.part->setIsFilling(true);
        QCOMPARE(recorder.names, QStringList{QStringLiteral("isFilling")});
        QVERIFY(r.part->property("isFilling").toBool());
    }
};

QTEST_MAIN(FillPartsTest)

#include "fillparts_qtest.moc"

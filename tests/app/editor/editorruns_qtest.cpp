// The editor's preview, script and fill runs end to end: the real service hub, SQL service and
// engine front, our TDS client and the TDS test server holding a described database whose
// tables take the fill's rows, with the fill window answered by the scripted window service.

#include "app/editor/fillchoicesviewmodel.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/filltexts.h"
#include "app/editor/fillviewmodel.h"
#include "app/editor/previewviewmodel.h"
#include "sql/sqlservice.h"
#include "tests/app/editor/editortesting.h"
#include "tests/core/support/heldstep.h"
#include "tests/engine/support/schemafixture.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QScopeGuard>
#include <QtTest/QtTest>

using namespace vintrell;
using namespace vintrell::app;
using engine::testing::ColumnDescription;
using engine::testing::IdentityDescription;
using engine::testing::TableDescription;

namespace {

// Customers and their orders, every column NOT NULL, ints and texts only.
nlohmann::ordered_json shop()
{
    TableDescription customers;
    customers.name = QStringLiteral("Customers");
    customers.columns = {{QStringLiteral("Id"), QStringLiteral("int"), false, IdentityDescription{}, {}, {}},
                         {QStringLiteral("Name"), QStringLiteral("nvarchar(50)"), false, {}, {}, {}}};
    customers.primaryKeyName = QStringLiteral("PK_Customers");
    customers.primaryKey = {QStringLiteral("Id")};
    TableDescription orders;
    orders.name = QStringLiteral("Orders");
    orders.columns = {{QStringLiteral("Id"), QStringLiteral("int"), false, IdentityDescription{}, {}, {}},
                      {QStringLiteral("CustomerId"), QStringLiteral("int"), false, {}, {}, {}}};
    orders.primaryKeyName = QStringLiteral("PK_Orders");
    orders.primaryKey = {QStringLiteral("Id")};
    // The foreign key gives a fill of both tables a parent and a child.
    // aFailedFillKeepsTheDefaultsAndReadsNothing relies on this: it breaks the connection in
    // Orders, once Customers has had its rows.
    orders.foreignKeys = {{QStringLiteral("FK_Orders_Customers"), {QStringLiteral("CustomerId")}, QStringLiteral("dbo"),
                           QStringLiteral("Customers"), {QStringLiteral("Id")}}};
    return engine::testing::MakeSchemaFixture({{customers, orders}});
}

// A count of zero or less leaves the table out of the settings instead of listing it with no rows.
// shopOptions(100, 0) therefore names dbo.Customers alone, and the texts the tests expect then say
// "1 table".
engine::FillOptions shopOptions(qint32 customers, qint32 orders)
{
    std::vector<engine::NameMap<engine::TableSettings>::Entry> tables;
    if (customers > 0)
        tables.emplace_back(QStringLiteral("dbo.Customers"), engine::TableSettings({.Rows = customers}));
    if (orders > 0)
        tables.emplace_back(QStringLiteral("dbo.Orders"), engine::TableSettings({.Rows = orders}));
    return engine::FillOptions({.Tables = engine::NameMap<engine::TableSettings>(std::move(tables))});
}

// The server, the hub over a real SQL service that knows the login, and an editor that has read.
struct Rig
{
    // The members are built in declaration order, not in the order of this list. The target needs
    // the port of a running server, and the editor needs both the hub's services and the target.
    // The service factory reads hub.passwords when it is called, so the passwords must exist by
    // then.
    explicit Rig(nlohmann::ordered_json fixture, engine::FillOptions options = shopOptions(10, 0))
        : server(std::move(fixture)),
          hub([this](std::shared_ptr<core::TokenCredential> credential) -> std::shared_ptr<sql::ISqlService> {
              sql::SqlServiceSettings settings;
              settings.trustedCaPem = tds::testing::certificates().caPem;
              return std::make_shared<sql::SqlService>(std::move(credential), hub.passwords, settings);
          }),
          target(QStringLiteral("localhost,%1").arg(server.server->port()), QStringLiteral("Sales"),
                 sql::SqlSignIn::SqlLogin, false, server.user),
          editor(&hub.services, SavedFill(target, std::move(options)))
    {
        // The password must be known before the first read, or the read would put a question to
        // the scripted window. noPasswordNoFill and aRefusedPasswordIsAskedForAndTheSameFillGoesOn
        // compare the whole list of password questions, so a question asked here would upset their
        // counts.
        hub.passwords->Set(target.Server(), server.user, server.password, false);
        QVERIFY(vintrell::testing::readNow(editor));
        QVERIFY(editor.Plan().has_value());
    }
    ~Rig() { hub.passwords->Forget(target.Server(), server.user); }

    // Runs a command to its end while pumping the event loop the editor works on. True means that
    // the command finished within 20 seconds, not that it succeeded: a script that cannot be
    // written and a fill that fails return true as well, so tests look at the error text or the
    // outcome afterwards.
    bool run(desktop::AsyncCommand *command)
    {
        bool done = false;
        // The lambda is kept in a variable because a coroutine reaches its captures through the
        // closure object. Calling a temporary lambda would leave those captures dangling after the
        // first suspension.
        auto waiter = [&]() -> QCoro::Task<> {
            co_await command->executeAsync();
            done = true;
        };
        // A QCoro task starts at once, so the command is already under way here. If it ends
        // without suspending, done is set and the loop below is skipped.
        auto task = waiter();
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done;
    }
    // Counts the SQL batches the server has received whose text begins with the given start. The
    // read in the constructor is among them, so tests that count catalog reads take a baseline
    // first and compare the difference.
    int batches(const QString &start) const
    {
        int count = 0;
        for (const auto &request : server.server->requests())
            count += request.kind == u"batch" && request.text.startsWith(start);
        return count;
    }
    // Scripts the fill window to be confirmed with these choices. The callback runs after this
    // method has returned, so it holds both flags by value. setAccepted is what confirms the fill:
    // cancellingTheQuestionDoesNothing changes a choice without it, and nothing is filled.
    void accept(bool backUp, bool readAfter)
    {
        hub.windows.fillAnswer = [backUp, readAfter](FillChoicesViewModel *choices) {
            choices->setBackUp(backUp);
            choices->setReadAfter(readAfter);
            choices->setAccepted(true);
        };
    }

    // Keep this order. Each later member uses an earlier one, and destruction runs backwards, so
    // the editor goes before the hub whose services it points to, and the hub before the server.
    tds::testing::ServerUnderTest server;
    vintrell::testing::EditorServices hub;
    sql::SqlTarget target;
    FillViewModel editor;
};

// Makes one table result for each list of notes, with the same count in both row fields. With the
// default of one row a table, the row total equals the number of tables: 1200 lists give 1,200
// rows in 1,200 tables.
engine::FillSummary summary(std::vector<std::vector<QString>> notesPerTable, qint32 rows = 1)
{
    std::vector<engine::TableResult> tables;
    for (auto &notes : notesPerTable)
        tables.emplace_back(engine::TableResult::Fields{QStringLiteral("dbo.T"), rows, rows, engine::TextList(notes)});
    return engine::FillSummary({.Tables = core::RecordList<engine::TableResult>(std::move(tables))});
}

} // namespace

// The tests that run commands each build their own Rig, and so have their own server, hub and
// editor. The last three, confirmText, doneAndNotes and safeNames, call the text functions
// directly and need no server.
class EditorRunsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each of its data rows. The expected texts hold grouped
    // numbers such as "1,500", which depend on the default locale, so it is fixed here and not
    // taken from the machine.
    void init() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void previewFillsTheGridAndTheNextEditDropsIt()
    {
        // The plan asks for 100 rows so that the preview's limit shows: the grid below holds 50.
        Rig rig(shop(), shopOptions(100, 0));
        QCOMPARE(rig.editor.selectedTable()->name(), QStringLiteral("dbo.Customers"));
        QVERIFY(rig.editor.previewCommand()->canRun());
        QStringList progress;
        connect(rig.editor.runs(), &FillRunsViewModel::progressChanged, [&] { progress << rig.editor.runs()->progressText(); });
        QVERIFY(rig.run(rig.editor.previewCommand()));
        QVERIFY(rig.editor.preview());
        QCOMPARE(rig.editor.preview()->rows().size(), 50);
        QCOMPARE(rig.editor.preview()->text(),
                 QStringLiteral("The first 50 rows the fill would add to dbo.Customers. Nothing is written."));
        QCOMPARE(rig.editor.detailTab(), 1);
        // Exactly two changes are expected: the text when the work starts and an empty one when it
        // ends. A progress text left standing would fail here.
        QCOMPARE(progress, (QStringList{QStringLiteral("Making rows for dbo.Customers"), QString()}));
        QVERIFY(rig.server.server->tableRows(QStringLiteral("[dbo].[Customers]")).empty());
        // Changing the row count makes the rows on show out of date, so the edit alone must drop
        // the preview, without another command.
        rig.editor.selectedTable()->setRows(core::Decimal(20));
        QVERIFY(!rig.editor.preview());
    }

    void scriptIsWrittenWhereTheUserPicks()
    {
        Rig rig(shop(), shopOptions(10, 0));
        QTemporaryDir folder;
        // Dismissed: nothing happens.
        QVERIFY(rig.run(rig.editor.saveScriptCommand()));
        // The suggested name comes from the database, Sales. No script path has been scripted yet,
        // which stands for a dismissed file dialog.
        QCOMPARE(rig.hub.windows.suggestedScripts, QStringList{QStringLiteral("Sales-fill.sql")});
        QVERIFY(!rig.editor.runs()->scriptPath());
        QVERIFY(!rig.editor.message());
        QVERIFY(!rig.editor.runs()->openScriptCommand()->canRun());

        const QString path = folder.filePath(QStringLiteral("shop.sql"));
        rig.hub.windows.scriptPath = path;
        QVERIFY(rig.run(rig.editor.saveScriptCommand()));
        QVERIFY(QFile::exists(path));
        QCOMPARE(rig.editor.runs()->scriptPath(), std::optional<QString>(path));
        QCOMPARE(rig.editor.runs()->messageText(), QStringLiteral("Wrote the fill script to ") + path
                                               + QStringLiteral(": 10 rows in 1 table."));
        QVERIFY(rig.editor.runs()->openScriptCommand()->canRun());
        QVERIFY(rig.run(rig.editor.runs()->openScriptCommand()));
        // The window service records what it is asked to open, so this checks that the command
        // passes on the path just written.
        QCOMPARE(rig.hub.windows.opened, QStringList{path});

        // A folder where the file should be: an error line, and the last script stays.
        rig.hub.windows.scriptPath = folder.path();
        QVERIFY(rig.run(rig.editor.saveScriptCommand()));
        QVERIFY(!rig.editor.runs()->errorText().isEmpty());
        QCOMPARE(rig.editor.runs()->scriptPath(), std::optional<QString>(path));
    }

    // The script is written off the UI thread: the window's event loop goes on, and the cancel
    // command ends the run while it writes, leaving the file that was there.
    void aScriptIsCancelledWhileItIsWritten()
    {
        // Orders gets 200,000 rows, so there is still much to write when the cancel comes at the
        // first bytes.
        Rig rig(shop(), shopOptions(10, 200000));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("shop.sql"));
        {
            // The inner block closes the file, and so flushes it, before the run starts. Its
            // content is compared at the end to show that a cancelled run leaves it as it was.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old script");
        }
        rig.hub.windows.scriptPath = path;
        // The writing thread is held at the script's first bytes until the cancel was given.
        const auto held = std::make_shared<vintrell::testing::HeldStep>();
        // A failed check returns from the test early, and the writing thread would then stay held.
        // The guard is declared after rig, so it lets the thread go before rig is destroyed. On
        // the normal path Release is called twice, here and after the cancel.
        const auto release = qScopeGuard([held] { held->Release(); });
        // Shared, because the callback is kept by rig's services, and rig outlives the locals
        // declared after it. The writing thread sets the string before Arrive, and the test reads
        // it after HasArrived, so the two do not overlap.
        const auto temporary = std::make_shared<QString>();
        rig.hub.services.SetScriptStarted([held, temporary](const QString &written, const core::CancellationToken &) {
            *temporary = written;
            held->Arrive();
        });
        rig.editor.saveScriptCommand()->execute();
        QTRY_VERIFY_WITH_TIMEOUT(held->HasArrived(), 20000);
        QVERIFY(rig.editor.isBusy());
        QVERIFY(QFileInfo(*temporary).size() > 0);
        // The temporary file lies in the same folder as the target, so the folder listing at the
        // end of the test would show it if the cancelled run left it behind.
        QCOMPARE(QFileInfo(*temporary).absolutePath(), QFileInfo(path).absolutePath());
        rig.editor.saveScriptCommand()->cancelCommand()->execute();
        held->Release();
        // Waits for a message or an error, so a run that ends in the wrong way fails at once in
        // the comparison below, with its text, and not after a 20-second timeout.
        QTRY_VERIFY_WITH_TIMEOUT(rig.editor.message().has_value() || !rig.editor.runs()->errorText().isEmpty(), 20000);
        QCOMPARE(rig.editor.runs()->messageText(), QStringLiteral("Cancelled. Nothing was changed."));
        QVERIFY(!rig.editor.runs()->scriptPath());
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old script"));
        // Hidden files are listed too, so a leftover temporary file with a hidden name would also
        // be found.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("shop.sql")});
    }

    void fillWithoutReadingAgain()
    {
        Rig rig(shop(), shopOptions(10, 0));
        rig.accept(false, false);
        // One list takes the signals of all three properties, so their order relative to each
        // other can be checked. The flags are written as 1 and 0.
        QList<QString> timeline;
        connect(rig.editor.runs(), &FillRunsViewModel::isBusyChanged, [&] { timeline << QStringLiteral("busy=%1").arg(rig.editor.isBusy()); });
        connect(rig.editor.runs(), &FillRunsViewModel::isFillingChanged,
                [&] { timeline << QStringLiteral("filling=%1").arg(rig.editor.isFilling()); });
        connect(rig.editor.runs(), &FillRunsViewModel::progressChanged, [&] { timeline << rig.editor.runs()->progressText(); });
        // Taken after Rig's own read, so what is added from here on belongs to the fill.
        const int reads = rig.batches(sql::SchemaReader::CatalogBatch());
        QVERIFY(rig.run(rig.editor.fillCommand()));
        QCOMPARE(rig.server.server->tableRows(QStringLiteral("[dbo].[Customers]")).size(), size_t(10));
        // The fill reads the schema once itself; the editor does not read it again after.
        QCOMPARE(rig.batches(sql::SchemaReader::CatalogBatch()), reads + 1);
        QCOMPARE(rig.editor.runs()->messageText(), QStringLiteral("Filled Sales: 10 rows in 1 table. Read the database again "
                                                          "to see its rows now."));
        QCOMPARE(rig.editor.LastFill().Outcome, FillOutcome::Kind::Filled);
        QCOMPARE(rig.hub.store.Defaults(), (FillDefaults{false, false}));
        QVERIFY(!rig.editor.isBusy());
        QVERIFY(!rig.editor.isFilling());
        // Filling encloses busy: it is raised first and lowered last. Anything that reacts to busy
        // can therefore still tell that a fill is the cause. The progress text appears after both
        // are raised and is cleared before either is lowered.
        QCOMPARE(timeline.first(), QStringLiteral("filling=1"));
        QCOMPARE(timeline[1], QStringLiteral("busy=1"));
        QCOMPARE(timeline[2], QStringLiteral("Filling Sales"));
        QVERIFY2(timeline.contains(QStringLiteral("Filling dbo.Customers with 10 rows")), qPrintable(timeline.join(u'|')));
        QCOMPARE(timeline.mid(timeline.size() - 3),
                 (QList<QString>{QString(), QStringLiteral("busy=0"), QStringLiteral("filling=0")}));
    }

    void fillReadsAgainBeforeItSaysSo()
    {
        Rig rig(shop(), shopOptions(5, 7));
        rig.accept(false, true);
        QStringList messages;
        // Minus one stands for no message yet. Each message overwrites it with the catalog reads
        // seen so far, so it ends up as the count at the last message. That is how the test proves
        // that the second read came before the message and not after it.
        int catalogReadsAtMessage = -1;
        connect(rig.editor.runs(), &FillRunsViewModel::messageChanged, [&] {
            messages << rig.editor.runs()->messageText();
            catalogReadsAtMessage = rig.batches(sql::SchemaReader::CatalogBatch());
        });
        const int before = rig.batches(sql::SchemaReader::CatalogBatch());
        QVERIFY(rig.run(rig.editor.fillCommand()));
        QCOMPARE(rig.server.server->tableRows(QStringLiteral("[dbo].[Orders]")).size(), size_t(7));
        // Five customers and seven orders make the 12 rows. The advice to read again, which
        // fillWithoutReadingAgain expects, is gone because the editor has done so.
        QCOMPARE(rig.editor.runs()->messageText(), QStringLiteral("Filled Sales: 12 rows in 2 tables."));
        // The fill reads the schema once itself, and the editor once more after it.
        QCOMPARE(catalogReadsAtMessage, before + 2);
        QCOMPARE(messages.last(), rig.editor.runs()->messageText());
        QVERIFY(!rig.editor.LastFill().ReadAfterFailed);
    }

    void cancellingTheQuestionDoesNothing()
    {
        Rig rig(shop(), shopOptions(10, 0));
        // Ticks the backup but does not accept. The saved defaults must stay as they were, so a
        // choice made in a dismissed window is not kept.
        rig.hub.windows.fillAnswer = [](FillChoicesViewModel *choices) { choices->setBackUp(true); };
        QVERIFY(rig.run(rig.editor.fillCommand()));
        QCOMPARE(rig.hub.windows.fillQuestions, 1);
        QCOMPARE(rig.hub.store.Defaults(), FillDefaults());
        QVERIFY(rig.server.server->tableRows(QStringLiteral("[dbo].[Customers]")).empty());
        QCOMPARE(rig.editor.LastFill().Outcome, FillOutcome::Kind::NotAccepted);
        QVERIFY(!rig.editor.message());
    }

    // Accepting saves the dialog's choices even when the fill then fails; a failed fill is not
    // read again.
    void aFailedFillKeepsTheDefaultsAndReadsNothing_data()
    {
        QTest::addColumn<bool>("backUp");
        QTest::addColumn<int>("catalogReads");
        // The test server has no answer for a backup: it fails before anything is filled.
        QTest::newRow("backup fails") << true << 0;
        // The fill reads the schema itself, then loses its connection in the second table.
        QTest::newRow("connection dropped") << false << 1;
    }

    void aFailedFillKeepsTheDefaultsAndReadsNothing()
    {
        QFETCH(bool, backUp);
        QFETCH(int, catalogReads);
        nlohmann::ordered_json fixture = shop();
        // Tells the server to drop the connection after two of the five rows for Orders. The fault
        // has to be in the fixture before Rig starts the server with it. In the backup row it is
        // not reached, because that fill fails earlier.
        for (auto &table : fixture["tables"]) {
            if (table["name"] == "[dbo].[Orders]")
                table["bulkFault"] = {{"drop", true}, {"afterRows", 2}};
        }
        Rig rig(fixture, shopOptions(5, 5));
        rig.accept(backUp, true);
        const int before = rig.batches(sql::SchemaReader::CatalogBatch());
        QVERIFY(rig.run(rig.editor.fillCommand()));
        // In the dropped case Customers had already been sent its rows. An empty table shows that
        // they went with the transaction when the connection was lost.
        QVERIFY(rig.server.server->tableRows(QStringLiteral("[dbo].[Customers]")).empty());
        QVERIFY(!rig.editor.runs()->errorText().isEmpty());
        QVERIFY(!rig.editor.message());
        QCOMPARE(rig.editor.LastFill().Outcome, FillOutcome::Kind::Failed);
        QCOMPARE(rig.editor.LastFill().Text, rig.editor.runs()->errorText());
        // Opens a second store on the same path, so the comparison is with what was written to
        // disk and not with what the first store holds in memory.
        QCOMPARE(FillStore(rig.hub.store.Path()).Defaults(), (FillDefaults{backUp, true}));
        // The window was accepted with reading afterwards on, so a read after the failure would
        // add one to the count. The expected numbers, 0 and 1, leave no room for it.
        QCOMPARE(rig.batches(sql::SchemaReader::CatalogBatch()), before + catalogReads);
        QVERIFY(!rig.editor.isFilling());
    }

    void aCancelledFillChangesNothing()
    {
        nlohmann::ordered_json fixture = shop();
        // Holds back the server's answer to this batch for ten seconds, which gives the test a
        // fixed point in the middle of the fill at which to cancel.
        fixture["queries"].push_back({{"text", "SET XACT_ABORT ON; SET NOCOUNT ON;"}, {"delayMs", 10000}});
        Rig rig(fixture, shopOptions(5, 0));
        rig.accept(false, true);
        rig.editor.fillCommand()->execute();
        QTRY_VERIFY_WITH_TIMEOUT(rig.editor.isFilling(), 10000);
        // The filling flag rises before anything is sent. Waiting for the batch as well makes sure
        // that the cancel meets a request the server is working on, not a fill that has yet to
        // reach it.
        QTRY_VERIFY_WITH_TIMEOUT(rig.batches(QStringLiteral("SET XACT_ABORT")) > 0, 10000);
        rig.editor.fillCommand()->cancelCommand()->execute();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.editor.isFilling(), 10000);
        QCOMPARE(rig.editor.runs()->messageText(), QStringLiteral("Cancelled. Nothing was changed."));
        QCOMPARE(rig.editor.LastFill().Outcome, FillOutcome::Kind::Cancelled);
        QVERIFY(rig.server.server->tableRows(QStringLiteral("[dbo].[Customers]")).empty());
    }

    // An editor dropped while its fill works is not touched afterwards (ASan would say so); the
    // fill itself goes on to its end.
    void anEditorDroppedWhileItFills()
    {
        nlohmann::ordered_json fixture = shop();
        fixture["queries"].push_back({{"text", "SET XACT_ABORT ON; SET NOCOUNT ON;"}, {"delayMs", 700}});
        Rig rig(fixture, shopOptions(5, 0));
        rig.accept(false, true);
        // A second editor, since Rig's own cannot be destroyed early. It asks for 6 rows where
        // Rig's asks for 5, so finding 6 rows in the table proves that they came from the dropped
        // editor's fill.
        auto editor = std::make_unique<FillViewModel>(&rig.hub.services, SavedFill(rig.target, shopOptions(6, 0)));
        QVERIFY(vintrell::testing::readNow(*editor));
        editor->fillCommand()->execute();
        QTRY_VERIFY_WITH_TIMEOUT(rig.batches(QStringLiteral("SET XACT_ABORT")) > 0, 10000);
        QVERIFY(editor->isFilling());
        editor.reset();
        QTRY_COMPARE_WITH_TIMEOUT(rig.server.server->tableRows(QStringLiteral("[dbo].[Customers]")).size(), size_t(6), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.server.server->openConnections(), 0, 15000);
        // Keeps the event loop turning a little longer, so that a late continuation which touched
        // the destroyed editor would run inside this test.
        QTest::qWait(50);
    }

    void noPasswordNoFill()
    {
        Rig rig(shop(), shopOptions(4, 0));
        rig.accept(false, false);
        // Forgotten after Rig has read, so the fill is the first to miss it. No answer is queued
        // for the question.
        rig.hub.passwords->Forget(rig.target.Server(), rig.server.user);
        QVERIFY(rig.run(rig.editor.fillCommand()));
        QCOMPARE(rig.hub.windows.passwordQuestions.size(), 1);
        QCOMPARE(rig.editor.LastFill().Outcome, FillOutcome::Kind::NoPassword);
        // Unlike a read without a password, which shows an error line, a fill given none ends
        // quietly. The outcome is the one place that tells.
        QVERIFY(!rig.editor.message());
        QVERIFY(!rig.editor.error());
        QVERIFY(rig.server.server->tableRows(QStringLiteral("[dbo].[Customers]")).empty());
    }

    void aRefusedPasswordIsAskedForAndTheSameFillGoesOn()
    {
        Rig rig(shop(), shopOptions(4, 0));
        rig.accept(false, false);
        // The remembered password has gone stale.
        rig.hub.passwords->Set(rig.target.Server(), rig.server.user, QUuid::createUuid().toString(), false);
        rig.hub.windows.passwordAnswers << SqlPasswordAnswer{rig.server.password, false};
        QVERIFY(rig.run(rig.editor.fillCommand()));
        // Exactly one question, carrying the server's refusal as its reason. The stale password is
        // tried first, without asking.
        QCOMPARE(rig.hub.windows.passwordQuestions,
                 QStringList{rig.target.Server() + u'|' + rig.server.user + u'|'
                             + QStringLiteral("SQL Server refused the password for ") + rig.server.user
                             + QStringLiteral(" on ") + rig.target.Server() + QStringLiteral(". Enter it again.")});
        // Four rows, not eight: going on with the new password does not put the rows in twice.
        QCOMPARE(rig.server.server->tableRows(QStringLiteral("[dbo].[Customers]")).size(), size_t(4));
        QCOMPARE(rig.editor.LastFill().Outcome, FillOutcome::Kind::Filled);
    }

    void theFillUsesTheSettingsItsQuestionDescribed()
    {
        Rig rig(shop(), shopOptions(3, 0));
        // While the window is open, the user (or the assistant) changes the rows.
        rig.hub.windows.fillAnswer = [&rig](FillChoicesViewModel *choices) {
            QVERIFY(choices->detail().startsWith(QStringLiteral("This adds 3 rows to 1 table in Sales")));
            // The settings are changed after the window's text was made. Three rows arrive in the
            // end, not nine, so the fill must work from what it held when it asked, and the user
            // gets what was confirmed.
            rig.editor.selectedTable()->setRows(core::Decimal(9));
            choices->setReadAfter(false);
            choices->setAccepted(true);
        };
        QVERIFY(rig.run(rig.editor.fillCommand()));
        QCOMPARE(rig.server.server->tableRows(QStringLiteral("[dbo].[Customers]")).size(), size_t(3));
    }

    void azureTakesNoBackup()
    {
        // The server properties say Azure SQL Database (engine edition 5).
        nlohmann::ordered_json fixture = shop();
        // Finds the column by name and sets the value at the same position in the first row, so
        // the fixture's column order does not matter. It has to happen before Rig is built,
        // because the editor reads the server properties in Rig's constructor.
        for (auto &query : fixture["queries"]) {
            for (auto &result : query["results"]) {
                for (size_t i = 0; i < result["columns"].size(); ++i) {
                    if (result["columns"][i]["name"] == "EngineEdition")
                        result["rows"][0][i] = 5;
                }
            }
        }
        Rig rig(fixture, shopOptions(3, 0));
        QVERIFY(rig.editor.Schema()->ServerInfo().has_value());
        // The saved defaults ask for a backup, so a window that merely copied them would start
        // with it ticked. Reading afterwards is saved as true too, and must still come through.
        rig.hub.store.SaveFillDefaults(FillDefaults{true, true});
        bool asked = false;
        rig.hub.windows.fillAnswer = [&](FillChoicesViewModel *choices) {
            asked = true;
            QVERIFY(!choices->canBackUp());
            QVERIFY(!choices->backUp());
            // Trying to tick it must have no effect, so the rule is held by the view model itself
            // and does not rest on a disabled control.
            choices->setBackUp(true);
            QVERIFY(!choices->backUp());
            QVERIFY(choices->readAfter());
        };
        QVERIFY(rig.run(rig.editor.fillCommand()));
        // The checks above sit in a callback. Without this flag, the test would also pass if the
        // window were not opened at all.
        QVERIFY(asked);
    }

    void confirmText_data()
    {
        QTest::addColumn<int>("tables");
        QTest::addColumn<bool>("emptyFirst");
        QTest::addColumn<bool>("triggers");
        QTest::addColumn<bool>("checks");
        QTest::addColumn<QString>("text");
        const QString first = QStringLiteral(
            "in Shop, in one transaction, so it all goes in or none of it does. The database is read again first, so "
            "the rows fit it as it is now.");
        QTest::newRow("one table, plain") << 1 << false << false << true << "This adds 1,500 rows to 1 table " + first;
        // A single table to be emptied is named in the text, while the next row, with two, says
        // "those tables".
        QTest::newRow("one table, emptied") << 1 << true << false << true
                                            << "This adds 1,500 rows to 1 table " + first
                                                   + " It first deletes every row in dbo.T0.";
        // The column is the CheckConstraints option itself, so false brings in the sentence about
        // unchecked constraints. Two tables of 1,500 rows give the 3,000.
        QTest::newRow("two tables, all four") << 2 << true << true << false
                                              << "This adds 3,000 rows to 2 tables " + first
                                                     + " It first deletes every row in those tables. The tables' "
                                                       "triggers fire as rows go in. Check constraints and foreign "
                                                       "keys are not checked as rows go in, so SQL Server stops "
                                                       "trusting them.";
    }

    void confirmText()
    {
        QFETCH(int, tables);
        QFETCH(bool, emptyFirst);
        QFETCH(bool, triggers);
        QFETCH(bool, checks);
        std::vector<engine::TableFill> fills;
        // The plan is put together by hand with just a schema, a name and 1,500 rows for each
        // table, so the wording is tested apart from reading and planning.
        for (int i = 0; i < tables; ++i) {
            sql::TableInfo::Fields table;
            table.Schema = QStringLiteral("dbo");
            table.Name = QStringLiteral("T%1").arg(i);
            fills.emplace_back(engine::TableFill::Fields{.Table = sql::TableInfo(table), .Rows = 1500});
        }
        const engine::FillPlan plan({.Tables = core::RecordList<engine::TableFill>(std::move(fills))});
        const engine::FillOptions options({.EmptyFirst = emptyFirst, .FireTriggers = triggers, .CheckConstraints = checks});
        QTEST(FillTexts::ConfirmText(plan, options, QStringLiteral("Shop")), "text");
    }

    void doneAndNotes_data()
    {
        QTest::addColumn<int>("tables");
        QTest::addColumn<int>("notes");
        QTest::addColumn<QString>("done");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 1 << 0 << "1 row in 1 table" << "";
        QTest::newRow("three") << 3 << 1 << "3 rows in 3 tables" << " n0.0 n1.0 n2.0";
        // Three notes are shown and the rest are counted: 5 notes leave "2 more", and the 1,200 of
        // the next row leave 1197. That count has no thousands separator, unlike the totals in the
        // done text.
        QTest::newRow("five") << 1 << 5 << "1 row in 1 table" << " n0.0 n0.1 n0.2 And 2 more.";
        QTest::newRow("twelve hundred") << 1200 << 1 << "1,200 rows in 1,200 tables" << " n0.0 n1.0 n2.0 And 1197 more.";
    }

    void doneAndNotes()
    {
        QFETCH(int, tables);
        QFETCH(int, notes);
        std::vector<std::vector<QString>> perTable(static_cast<size_t>(tables));
        // Each note is named after its table and its place there, so n2.0 is the first note of the
        // third table. The expected texts can thus show that notes are taken in table order.
        for (int t = 0; t < tables; ++t)
            for (int n = 0; n < notes; ++n)
                perTable[size_t(t)].push_back(QStringLiteral("n%1.%2").arg(t).arg(n));
        const engine::FillSummary filled = summary(perTable);
        QTEST(FillTexts::Done(filled), "done");
        QTEST(FillTexts::NotesText(filled), "text");
    }

    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("colon and question") << "a:b?c" << "a_b_c";
        QTest::newRow("slash") << "a/b" << "a_b";
        // Nine characters and the NUL make ten underscores, one for each, with none merged. The
        // NUL is appended as a QChar because a plain C string would end at it.
        QTest::newRow("all nine and NUL") << QStringLiteral("\\/:*?\"<>|") + QChar(0) + QStringLiteral("x") << "__________x";
        // Spaces, brackets, a hyphen and accented letters stay as they are: the name is not cut
        // down to ASCII.
        QTest::newRow("others kept") << "Shop (2024) é-ü" << "Shop (2024) é-ü";
    }

    void safeNames()
    {
        QFETCH(QString, name);
        QTEST(FillViewModel::SafeName(name), "safe");
    }
};

QTEST_MAIN(EditorRunsTest)
#include "editorruns_qtest.moc"

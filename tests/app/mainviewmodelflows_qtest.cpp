// The main view model's flows through the real database picker and its window, over the service
// hub's real parts and the TDS test server (tests/app/support/hubfixture.h).
#include "app/assistant/assistantviewmodel.h"
#include "app/assistant/plentoractions.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/fillstore.h"
#include "app/mainviewmodel.h"
#include "app/pickdatabaseviewmodel.h"
#include "assistant/assistantservice.h"
#include "core/secretstore.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "tests/app/support/hubfixture.h"
#include "tests/app/support/mainwindowsetup.h"
#include "tests/app/support/savedfills.h"

#include <QtCore/QFile>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

// Drives the main view model as a user would: pick a fill, switch to another, change the database,
// run commands, and check what the editor, the saved store and the test server show afterwards.
// One hub fixture and main window serve the whole run, while each test builds its own hub and view
// model through open(), after which it selects rows or starts commands. Commands that show a
// picker run as coroutines beside the test, which finds the window, acts on it and polls a flag
// for the end. The import links the statically built QML plugin, which the linker could otherwise
// drop.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;
using app::FillStore;
using app::FillViewModel;
using app::PlentorActions;
using app::MainViewModel;
using app::PickDatabaseViewModel;
using app::SavedFill;
using desktop::WindowRegistry;
using json = nlohmann::ordered_json;
using sql::SqlSignIn;
using sql::SqlTarget;
using testing::HubFixture;
using testing::SeededOptions;

// The members from the fixture down to the view model are declared in the order they depend on
// each other: the hub holds raw pointers to the store and the assistant, and the view model one to
// the hub. Reverse destruction therefore takes the users before what they use; keep that order
// when adding a member.
class MainViewModelFlowsTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // Owned here and deleted in cleanupTestCase(). cleanup() also uses it as the mark that no
    // dialog is left open.
    QQuickWindow *m_main = nullptr;
    std::unique_ptr<HubFixture> f;
    std::unique_ptr<FillStore> m_store;
    std::unique_ptr<assistant::AssistantService> m_assistant;
    std::unique_ptr<app::PlentorServices> m_hub;
    std::unique_ptr<MainViewModel> m_model;

    QString storePath() const { return f->dir.filePath(QStringLiteral("plentor-desktop.json")); }

    // Starts the view model over a store file holding just these fills. Call it once the fixture
    // is ready and before touching m_model, which is null until then; row numbers given to
    // select() refer to the resulting list.
    void open(const QList<SavedFill> &fills)
    {
        // The old view model goes before the hub it points to, and the hub before the store that
        // is replaced below.
        m_model.reset();
        m_hub.reset();
        // A temporary store writes the file, so the store handed to the hub meets the fills as
        // saved data from an earlier session would be met.
        FillStore(storePath()).Write(fills);
        m_store = std::make_unique<FillStore>(storePath());
        m_hub = std::make_unique<app::PlentorServices>(f->hub->SqlFactory(), f->account.get(), m_assistant.get(),
                                                       f->settings.get(), m_store.get(), f->dialogs.get(),
                                                       f->windows.get(), f->passwords);
        m_model = std::make_unique<MainViewModel>(m_hub.get());
    }

    // Runs a command; `done` turns true when it has ended.
    std::shared_ptr<bool> start(desktop::AsyncCommand *command)
    {
        auto done = std::make_shared<bool>(false);
        // The command and the flag are passed as arguments, not captured: a coroutine copies its
        // parameters into its frame, but captures stay in the lambda object, which is gone once
        // this statement ends while the command may still be waiting on a dialog.
        desktop::TaskStarter::StartUi([](desktop::AsyncCommand *c, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await c->executeAsync();
            *d = true;
        }(command, done));
        return done;
    }

    // The picker window with this title, and the view model it shows.
    PickDatabaseViewModel *picker(const QString &title, QQuickWindow **window)
    {
        *window = testing::WaitForDialog(title);
        // Null when no window came up or its model has another type, so callers check the result
        // before using either pointer.
        return *window ? qobject_cast<PickDatabaseViewModel *>((*window)->property("model").value<QObject *>()) : nullptr;
    }

    // Fills the picker with the test server's SQL login and the database "Sales", and picks.
    void pickSales(PickDatabaseViewModel *model, QQuickWindow *window)
    {
        // The picker can open in Azure mode, as it does for a new fill, so the mode is set before
        // the server and login.
        model->setIsAzure(false);
        model->setServerName(f->address);
        model->setUseSqlLogin(true);
        model->setUserName(f->user);
        model->setPassword(f->password);
        model->setDatabaseName(QStringLiteral("Sales"));
        // A failed check here leaves just this helper; the calling test goes on and then fails at
        // its wait for the command to end.
        QVERIFY(testing::Click(window, QStringLiteral("PickButton")));
    }

    // The test server serves the schema of the catalog fixture; `delayMs` holds each of its
    // answers back that long.
    void serveCatalog(int delayMs = 0)
    {
        QFile file(QStringLiteral(DATA_DIR "/../../sql/data/catalog-onprem.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const json catalog = json::parse(file.readAll().toStdString());
        // Works on a copy of the current fixture, so everything but the queries stays as it was,
        // and hands the whole back at the end.
        json fixture = f->server->fixture();
        fixture["queries"] = catalog["queries"];
        if (delayMs > 0)
            for (json &query : fixture["queries"])
                query["delayMs"] = delayMs;
        f->server->setFixture(fixture);
    }

    void select(int row) { m_model->setSelected(m_model->fills()->At(row)); }

private slots:
    void initTestCase()
    {
        m_engine = testing::NewWindowEngine(this);
        m_main = testing::ShowMainWindow(QSize(1000, 900));
        QVERIFY(m_main);
        f = std::make_unique<HubFixture>(m_engine);
    }

    // Gives each test a renewed fixture whose server knows a single query. A test that reads a
    // schema calls serveCatalog() itself, and the hub waits for open() because each test has its
    // own saved fills.
    void init()
    {
        f->Renew();
        json fixture = f->server->fixture();
        fixture["queries"] = json::array({f->TestAnswer()});
        f->server->setFixture(fixture);
        m_assistant = std::make_unique<assistant::AssistantService>(
            assistant::AssistantSettingsStore(f->dir.filePath(QStringLiteral("assistant.json"))),
            assistant::AssistantSecrets(std::make_shared<core::OsSecretStore>(f->secretFolder)));
    }

    void cleanup()
    {
        // A read the flow started ends before its editor and the hub go.
        if (m_model && m_model->current())
            QTRY_VERIFY_WITH_TIMEOUT(!m_model->current()->isBusy(), 10000);
        // Users go before what they point to: the view model, then the hub, then the store and the
        // assistant.
        m_model.reset();
        m_hub.reset();
        m_store.reset();
        m_assistant.reset();
        // Keeps one test's fills from reaching the next.
        QFile::remove(storePath());
        // Waits for dialogs to finish closing. A picker still open could be found by title in the
        // next test, since several use the same window titles.
        QTRY_COMPARE_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen(), m_main, 5000);
    }

    void cleanupTestCase()
    {
        f.reset();
        delete m_main;
    }

    void nothingIsReadUntilAFillIsPicked()
    {
        serveCatalog();
        f->passwords->Set(f->address, f->user, f->password, false);
        // The server outlives single tests, so connections are compared with this starting count
        // and not with zero.
        const int before = f->server->connections();
        open({SavedFill(f->Login(QStringLiteral("Sales"))), SavedFill(f->Login(QStringLiteral("Stock")))});
        // There is no event to wait for when nothing should happen, so the event loop runs for a
        // moment to let an unwanted read show itself.
        QTest::qWait(200);
        QCOMPARE(m_model->selected(), nullptr);
        QCOMPARE(m_model->current(), nullptr);
        QCOMPARE(f->server->connections(), before);

        select(0);
        app::FillViewModel *editor = m_model->current();
        QVERIFY(editor);
        QCOMPARE(editor->fill().Target(), f->Login(QStringLiteral("Sales")));
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isBusy(), 10000);
        // Checked after the editor is idle, and as "more than before", so the test does not depend
        // on how many connections one read takes.
        QVERIFY(f->server->connections() > before);
        QVERIFY2(editor->runs()->errorText().isEmpty(), qPrintable(editor->runs()->errorText()));
        QVERIFY(!editor->tables().isEmpty());

        // The entry of the database on show keeps its editor, also after the list is rebuilt.
        m_model->LoadFills();
        QCOMPARE(m_model->current(), editor);
        m_model->setSelected(nullptr);
        QCOMPARE(m_model->current(), nullptr);
        QVERIFY(!m_model->refreshCurrentCommand()->canRun());
    }

    void selectingAnotherFillCancelsTheRead()
    {
        f->passwords->Set(f->address, f->user, f->password, false);
        open({SavedFill(f->Login(QStringLiteral("Sales"))), SavedFill(f->Login(QStringLiteral("Stock")))});
        // Each answer is held back 1.5 seconds, which leaves time to switch fills while the first
        // read is still running.
        serveCatalog(1500);
        select(0);
        // A QPointer turns null when the editor is deleted, which is how the test sees below that
        // it was dropped.
        QPointer<app::FillViewModel> first = m_model->current();
        QVERIFY(first && first->isBusy());
        // Waits until the latest request is a batch, so the switch interrupts a query in progress
        // and not the sign-in before it.
        QTRY_VERIFY_WITH_TIMEOUT(f->server->requests().size() > 0 && f->server->requests().back().kind == u"batch", 10000);
        select(1);
        app::FillViewModel *second = m_model->current();
        QVERIFY(second && second != first);
        QCOMPARE(second->fill().Target().Database(), QStringLiteral("Stock"));
        QVERIFY(second->isBusy());
        // The first editor is dropped; its cancelled read shows nowhere.
        QTRY_VERIFY_WITH_TIMEOUT(!first, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!second->isBusy(), 20000);
        QVERIFY2(second->runs()->errorText().isEmpty(), qPrintable(second->runs()->errorText()));
    }

    void commandsFollowTheState()
    {
        f->passwords->Set(f->address, f->user, f->password, false);
        open({SavedFill(f->Login(QStringLiteral("Sales")))});
        // Filled by position in the calls below, so a new field must go in the same place in each
        // brace list.
        struct Expected
        {
            bool newFill, change, open, saveProject, remove, forget, refresh;
        };
        // The state text is the failure message, since each check runs the same lines. Toggling
        // the assistant is expected to be possible in each state and so has no field.
        const auto check = [this](const char *state, Expected e) {
            const QString where = QString::fromLatin1(state);
            QVERIFY2(m_model->newFillCommand()->canRun() == e.newFill, qPrintable(where));
            QVERIFY2(m_model->changeDatabaseCommand()->canRun() == e.change, qPrintable(where));
            QVERIFY2(m_model->openProjectCommand()->canRun() == e.open, qPrintable(where));
            QVERIFY2(m_model->saveProjectCommand()->canRun() == e.saveProject, qPrintable(where));
            QVERIFY2(m_model->removeCommand()->canRun() == e.remove, qPrintable(where));
            QVERIFY2(m_model->forgetPasswordCommand()->canRun() == e.forget, qPrintable(where));
            QVERIFY2(m_model->refreshCurrentCommand()->canRun() == e.refresh, qPrintable(where));
            QVERIFY2(m_model->toggleAssistantCommand()->canRun(), qPrintable(where));
            app::FillViewModel *editor = m_model->current();
            // The editor's own commands decide the forwarded ones.
            QVERIFY2(m_model->previewCommand()->canRun() == (editor && editor->previewCommand()->canRun()), qPrintable(where));
            QVERIFY2(m_model->saveScriptCommand()->canRun() == (editor && editor->saveScriptCommand()->canRun()),
                     qPrintable(where));
            QVERIFY2(m_model->fillCommand()->canRun() == (editor && editor->fillCommand()->canRun()), qPrintable(where));
        };
        // With no selection just the first and third values are true: a new fill can be started
        // and a project opened, while the commands that need a fill cannot run.
        check("nothing selected", {true, false, true, false, false, false, false});
        QVERIFY(!m_model->previewCommand()->canRun() && !m_model->fillCommand()->canRun());

        // The delay keeps the editor busy through the next check, which runs without returning to
        // the event loop. The row commands stay available during a read, but filling does not.
        serveCatalog(1000);
        select(0);
        QVERIFY(m_model->current()->isBusy());
        check("editor busy", {true, true, true, true, true, true, true});
        QVERIFY(!m_model->fillCommand()->canRun());

        QTRY_VERIFY_WITH_TIMEOUT(!m_model->current()->isBusy(), 20000);
        check("selected and read", {true, true, true, true, true, true, true});

        // The next read after the password is forgotten asks for it again.
        const qsizetype asked = f->windows->asked.size();
        m_model->forgetPasswordCommand()->execute();
        QVERIFY(!f->passwords->Get(f->address, f->user));
        // Started without waiting, because the refresh cannot end until the password dialog it
        // raises is answered.
        desktop::TaskStarter::StartUi(m_model->refreshCurrentCommand()->executeAsync());
        QTRY_COMPARE_WITH_TIMEOUT(f->windows->asked.size(), asked + 1, 10000);
        QQuickWindow *password = testing::WaitForDialog(QStringLiteral("SQL login password"));
        QVERIFY(password);
        // Dismissing the dialog must also end the read; otherwise the editor would stay busy and
        // the wait below would run out.
        QTest::keyClick(password, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->current()->isBusy(), 10000);
    }

    void assistantContextOfTheFillOnShow()
    {
        serveCatalog();
        f->passwords->Set(f->address, f->user, f->password, false);
        open({SavedFill(f->Login(QStringLiteral("Sales")))});
        QCOMPARE(m_model->AssistantContext().Server(), std::nullopt);
        select(0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->current()->isBusy(), 10000);
        const assistant::AssistantContext context = m_model->AssistantContext();
        QCOMPARE(context.Tool(), QStringLiteral("Vintrell SQL Plentor"));
        QCOMPARE(context.Platform(), QStringLiteral("SQL Server"));
        QCOMPARE(context.Dialect(), QStringLiteral("T-SQL"));
        QCOMPARE(context.Server(), f->address);
        QCOMPARE(context.Database(), QStringLiteral("Sales"));
        QCOMPARE(context.Target(), QStringLiteral("database Sales on ") + f->address
                                       + QStringLiteral(", which the fill adds rows to"));
        // The name comes from the signed-in account, not from the SQL login used for the database.
        QCOMPARE(context.SignedInAs(), f->account->userName());
        // The fill's lines come from the actions' line writers over the editor on show.
        FillViewModel &editor = *m_model->current();
        // Checked first, because two empty optionals would compare equal and let the next line
        // pass without any plan text.
        QVERIFY(PlentorActions::PlanLines(editor));
        QCOMPARE(context.Statistics(), PlentorActions::PlanLines(editor));
        QCOMPARE(context.Rules(), std::optional<QString>(PlentorActions::SettingsLines(editor)));
        QVERIFY(!editor.tables().isEmpty());
        // The context is taken again after the pick, as the earlier one is a copy made before it.
        editor.setSelectedTable(editor.tables().front());
        const assistant::AssistantContext picked = m_model->AssistantContext();
        QCOMPARE(picked.Selection(), std::optional<QString>(PlentorActions::TableLine(*editor.tables().front())));
        QVERIFY(PlentorActions::PickedTable(editor));
        QCOMPARE(picked.Objects(), PlentorActions::PickedTable(editor));
        editor.setSelectedTable(nullptr);
        QCOMPARE(m_model->AssistantContext().Selection(), std::nullopt);
        QCOMPARE(m_model->AssistantContext().Objects(), std::nullopt);
    }

    // The conversation offers the six fill actions.
    void assistantOffersTheFillActions()
    {
        open({});
        const std::optional<assistant::AssistantActions> &actions = m_model->assistant()->Actions();
        QVERIFY(actions);
        // Checked before the loop dereferences it. The comparison below also fixes the order in
        // which the actions are offered.
        QVERIFY(actions->Offered());
        QStringList names;
        for (const assistant::AssistantAction &action : *actions->Offered())
            names.append(action.Name());
        QCOMPARE(names, (QStringList{QStringLiteral("list_tables"), QStringLiteral("show_table"), QStringLiteral("set_rows"),
                                     QStringLiteral("preview_table"), QStringLiteral("fill_database"),
                                     QStringLiteral("select_table")}));
    }

    void newFillPicksAndSelects()
    {
        // The same database under Windows sign-in: the picked SQL login takes its place, the
        // options stay.
        open({SavedFill(SqlTarget(f->address, QStringLiteral("Sales"), SqlSignIn::Windows), SeededOptions(7))});
        QCOMPARE(m_model->selected(), nullptr);
        const auto done = start(m_model->newFillCommand());
        QQuickWindow *window = nullptr;
        PickDatabaseViewModel *model = picker(QStringLiteral("The database to fill with test data"), &window);
        QVERIFY(model);
        // With no earlier target to start from, the picker opens in Azure mode.
        QVERIFY(model->isAzure());
        pickSales(model, window);
        QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
        // Still one entry: the pick matched the saved one by server and database although the
        // sign-in differs, and seed 7 carried over to it.
        QCOMPARE(m_model->fills()->count(), 1);
        QVERIFY(m_model->selected());
        QCOMPARE(m_model->selected()->Saved().Target(), f->Login(QStringLiteral("Sales")));
        QCOMPARE(m_model->selected()->Saved().Options().Seed(), 7);
        // A fresh store reads the file again, which shows the change was saved and not just held
        // in memory.
        QCOMPARE(FillStore(storePath()).Fills().constFirst().Target(), f->Login(QStringLiteral("Sales")));
    }

    void changeDatabaseStartsFromTheSelectedTarget()
    {
        const SqlTarget old(QStringLiteral("elsewhere"), QStringLiteral("Alpha"), SqlSignIn::Windows);
        open({SavedFill(old, SeededOptions(3))});
        QVERIFY(!m_model->changeDatabaseCommand()->canRun());
        m_model->setSelected(m_model->fills()->At(0));
        QVERIFY(m_model->changeDatabaseCommand()->canRun());
        // The raw bytes are kept so that a cancelled change can be shown to leave the file exactly
        // as it was, not merely equal in content.
        const QByteArray before = [&] {
            QFile file(storePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        // Closing the picker changes nothing.
        auto done = start(m_model->changeDatabaseCommand());
        QQuickWindow *window = nullptr;
        PickDatabaseViewModel *model = picker(QStringLiteral("The database to fill, in place of Alpha"), &window);
        QVERIFY(model);
        // Unlike for a new fill, the picker takes its mode and server from the selected target.
        QVERIFY(!model->isAzure());
        QCOMPARE(model->serverName(), QStringLiteral("elsewhere"));
        // Closing without a pick must still end the command, or the flag would never turn true.
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(m_model->selected()->Saved().Target(), old);

        // Another server: the old entry goes, its options move to the new one.
        done = start(m_model->changeDatabaseCommand());
        model = picker(QStringLiteral("The database to fill, in place of Alpha"), &window);
        QVERIFY(model);
        pickSales(model, window);
        QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
        QCOMPARE(m_model->fills()->count(), 1);
        QCOMPARE(m_model->selected()->Saved().Target(), f->Login(QStringLiteral("Sales")));
        // Seed 3 came from the entry for Alpha, so the options followed the change although both
        // server and database differ.
        QCOMPARE(m_model->selected()->Saved().Options().Seed(), 3);
    }
};

// Creates the application object and runs the private slots in the order they are declared, with
// init() and cleanup() around each test. The moc include after it is needed because the Q_OBJECT
// class is declared in a source file.
QTEST_MAIN(MainViewModelFlowsTest)
#include "mainviewmodelflows_qtest.moc"

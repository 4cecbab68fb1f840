// The main view model over real stores in a temporary app-data folder, the real sign-in service,
// the test command's keyring and the real confirm dialog, answered offscreen.
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/fillstore.h"
#include "app/assistant/assistantviewmodel.h"
#include "app/mainviewmodel.h"
#include "app/plentorservices.h"
#include "app/plentorwindows.h"
#include "assistant/assistantservice.h"
#include "core/authenticationrecord.h"
#include "core/guid.h"
#include "core/secretstore.h"
#include "core/signinservice.h"
#include "desktop/ViewModels/accountviewmodel.h"
#include "desktop/dialogservice.h"
#include "desktop/settingsstore.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "engine/project/plentorproject.h"
#include "sql/sqlpasswords.h"
#include "tests/app/support/mainwindowsetup.h"
#include "tests/app/support/savedfills.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <csignal>
#include <sys/resource.h>

// Drives the main view model through its list, project-file, password, account and assistant
// flows, and checks what it shows against what is on disk. Per test, init() builds the services
// over one temporary folder; open() then writes a list of fills and builds the store, the hub and
// the model over that file, so it has to come before any use of the model. A flow that asks a
// question is launched with start() and answered with answer(), since the dialog needs a running
// event loop while the flow waits. Flows that ask nothing are simply awaited. Expected results are
// often read through a second store or as raw bytes, so a change that stays in memory is caught.
// Distinct seeds in the options show which copy of a fill won.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)
Q_DECLARE_METATYPE(vintrell::sql::SqlTarget)

using namespace vintrell;
using app::FillStore;
using app::MainViewModel;
using app::SavedFill;
using desktop::WindowRegistry;
using engine::ColumnSettings;
using engine::FillOptions;
using engine::NameMap;
using engine::TableSettings;
using sql::SqlSignIn;
using sql::SqlTarget;
using testing::Await;
using testing::SeededOptions;

namespace {

// The real sign-in service, counting how often the account is read.
class CountingSignIn : public core::ISignInService
{
public:
    // Keeps a reference, so the real service has to outlive this one; init() builds it first and
    // cleanup() drops it last of the two.
    explicit CountingSignIn(core::ISignInService &real) : m_real(real) {}

    int accountReads = 0;

    QCoro::Task<std::shared_ptr<core::TokenCredential>> GetCredentialAsync(bool useCommandLine,
                                                                           core::CancellationToken cancel) override
    {
        // Hands the real service's task straight back without a coroutine of its own, so its
        // results and exceptions reach the caller unchanged.
        return m_real.GetCredentialAsync(useCommandLine, cancel);
    }
    QCoro::Task<core::SignInAccount> SignInAsync(core::CancellationToken cancel) override
    {
        return m_real.SignInAsync(cancel);
    }
    QCoro::Task<std::optional<core::SignInAccount>> GetAccountAsync(core::CancellationToken cancel) override
    {
        // A plain function, not a coroutine: the count rises at the call itself, before the task
        // is awaited, so a read that later fails is counted too.
        ++accountReads;
        return m_real.GetAccountAsync(cancel);
    }
    bool SignOut() override { return m_real.SignOut(); }

private:
    core::ISignInService &m_real;
};

// The real window service, with the password question and the file pickers answered by the test: Qt Quick's own dialog is
// driven by the window service's tests.
class ScriptedPickers : public app::PlentorWindows
{
public:
    using PlentorWindows::PlentorWindows;

    // Unset means the picker was cancelled, which is how a test starts until it assigns a path.
    std::optional<QString> project;
    std::optional<QString> saveProject;
    QStringList suggested;

    // Selecting a fill reads its database; these tests are about the list, so a SQL login's read
    // stops at its password question.
    QCoro::Task<std::optional<app::SqlPasswordAnswer>> AskPasswordAsync(QString, QString, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> PickProjectAsync() override { co_return project; }
    QCoro::Task<std::optional<QString>> PickSaveProjectAsync(QString suggestedName) override
    {
        suggested << suggestedName;
        co_return saveProject;
    }
};

// Certificate trust stays off, the `false` in the call; a test that needs it on builds its
// SqlTarget directly.
SqlTarget target(const char *server, const char *database, SqlSignIn signIn = SqlSignIn::Windows,
                 std::optional<QString> user = std::nullopt)
{
    return SqlTarget(QString::fromUtf8(server), QString::fromUtf8(database), signIn, false, std::move(user));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty bytes as an empty one, so an equality
    // check proves something only when the expected bytes are not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One "server/name" entry per row, in row order, with case and blanks left as the model holds
// them: a picked " S1" and "alpha " read " S1/alpha ".
QStringList names(const MainViewModel &model)
{
    QStringList result;
    for (int row = 0; row < model.fills()->count(); ++row)
        result << model.fills()->At(row)->Saved().Target().Server() + QLatin1Char('/') + model.fills()->At(row)->name();
    return result;
}

// Runs `body` while no file of this process may grow past 4 KiB: a larger write fails as the
// disk would refuse it, even for root.
template<class Body>
void withSmallFiles(Body body)
{
    // By default the signal sent for passing the limit ends the process. Ignored, it lets the
    // write return an error that the code under test can handle. It stays ignored for the rest of
    // the run.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit drops; keeping the hard one is what allows an ordinary user to raise the
    // soft limit again afterwards.
    const rlimit small{4096, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The body has to finish its writing before it returns. Work merely started here and completed
    // later would run under the restored limit and not fail.
    body();
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, not just each test function, so rows
// never see one another's files. A slot ending in `_data` supplies the rows for the slot of the
// same name.
class MainViewModelTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // Open for the whole run. answer() takes this window being the last open one to mean that no
    // dialog is showing.
    QQuickWindow *m_main = nullptr;
    // Holds the files the services and the tests write, and deletes them when reset, so it goes
    // last in cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    // Built by open() rather than init(), because the file has to hold the test's fills first.
    std::unique_ptr<FillStore> m_store;
    std::unique_ptr<desktop::SettingsStore> m_settings;
    std::unique_ptr<core::SignInService> m_signIn;
    // Stands between the account view model and the real service, so that account reads can be
    // counted.
    std::unique_ptr<CountingSignIn> m_counting;
    std::unique_ptr<desktop::AccountViewModel> m_account;
    // Shared, because the hub and the SQL service factory in open() keep it as well.
    std::shared_ptr<sql::SqlPasswords> m_passwords;
    std::unique_ptr<desktop::DialogService> m_dialogs;
    std::unique_ptr<ScriptedPickers> m_windows;
    std::unique_ptr<assistant::AssistantService> m_assistant;
    // Receives raw pointers to the account, assistant, settings, store, dialogs and windows, so it
    // has to be destroyed before them.
    std::unique_ptr<app::PlentorServices> m_hub;
    // Built on a raw pointer to the hub, and therefore the first to go in both open() and
    // cleanup().
    std::unique_ptr<MainViewModel> m_model;

    // A test that builds its own FillStore over this path sees what was written to disk,
    // independently of m_store.
    QString storePath() const { return m_dir->filePath(QStringLiteral("plentor-desktop.json")); }

    // Writes the fills, then builds the store and the view model over that file.
    void open(const QList<SavedFill> &fills)
    {
        // Matters when a test calls open() twice: the old model and then the old hub must go
        // before m_store is replaced below, as the hub was given a pointer to the old store.
        m_model.reset();
        m_hub.reset();
        // A temporary store writes the file and is gone before m_store is built, so the model
        // starts from a list saved earlier, as on a normal launch.
        FillStore(storePath()).Write(fills);
        m_store = std::make_unique<FillStore>(storePath());
        // The factory captures its own shared pointer to the password cache. A SQL service made
        // later for any credential therefore sees passwords that a test sets or forgets through
        // m_passwords.
        m_hub = std::make_unique<app::PlentorServices>(
            [passwords = m_passwords](std::shared_ptr<core::TokenCredential> credential) {
                return std::make_shared<sql::SqlService>(std::move(credential), passwords);
            },
            m_account.get(), m_assistant.get(), m_settings.get(), m_store.get(), m_dialogs.get(), m_windows.get(), m_passwords);
        m_model = std::make_unique<MainViewModel>(m_hub.get());
    }

    // Compares names exactly, case included; if two rows carry the same name, the later one ends
    // up selected. The selection may start a database read, which cleanup() waits out.
    void select(const char *database)
    {
        for (int row = 0; row < m_model->fills()->count(); ++row) {
            if (m_model->fills()->At(row)->name() == QString::fromUtf8(database))
                m_model->setSelected(m_model->fills()->At(row));
        }
        QVERIFY(m_model->selected());
    }

    // Waits for the confirm dialog, checks its question, and answers it.
    void answer(const QString &question, bool yes, QString *detail = nullptr)
    {
        // The flow may not have reached its question yet. The retry keeps the event loop turning
        // until a window other than the main one is the last open.
        QTRY_VERIFY_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen() != m_main, 5000);
        auto *dialog = qobject_cast<QQuickWindow *>(WindowRegistry::instance()->lastOpen());
        QVERIFY(dialog && QTest::qWaitForWindowExposed(dialog, 5000));
        auto *text = dialog->findChild<QQuickItem *>(QStringLiteral("QuestionText"));
        QVERIFY(text);
        // The question is compared before anything is clicked, so a wrong dialog is not answered.
        QCOMPARE(text->property("text").toString(), question);
        if (detail)
            *detail = dialog->findChild<QQuickItem *>(QStringLiteral("DetailText"))->property("text").toString();
        auto *button = dialog->findChild<QQuickItem *>(yes ? QStringLiteral("YesButton") : QStringLiteral("NoButton"));
        QVERIFY(button);
        // mouseClick expects window coordinates while the button knows only its own, so its centre
        // is mapped to the scene first.
        QTest::mouseClick(dialog, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        // Waits until the dialog has closed and the main window is last again. The flow may still
        // have work to do after that, which is why callers also wait for the flag from start().
        QTRY_COMPARE_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen(), m_main, 5000);
    }

    // Starts a flow that asks; the test answers while it waits.
    template<class Flow>
    std::shared_ptr<bool> start(Flow flow)
    {
        // Shared between the test and the coroutine, so the flag stays valid even if a failed
        // check makes the test return while the flow is still running.
        auto done = std::make_shared<bool>(false);
        // The flow and the flag are passed as parameters, not captured. Parameters are moved into
        // the coroutine frame, while captures would live in the temporary lambda, which is
        // destroyed at the end of this statement, possibly before the flow resumes.
        desktop::TaskStarter::StartUi([](Flow f, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await f();
            *d = true;
        }(std::move(flow), done));
        return done;
    }

private slots:
    void initTestCase()
    {
        // The engine and the main window are made once and shared by all tests; the services,
        // stores and model are made anew.
        m_engine = testing::NewWindowEngine(this);
        m_main = testing::ShowMainWindow(QSize(900, 600));
        QVERIFY(m_main);
    }

    void cleanupTestCase() { delete m_main; }

    // Builds from the bottom up, since later objects take pointers to earlier ones. The store, hub
    // and model are left to open().
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<desktop::SettingsStore>(m_dir->filePath(QStringLiteral("desktop.json")));
        // The folder is new, so no account is remembered at first. Tests that need one, or need
        // the read to fail, put something at this path themselves.
        m_signIn = std::make_unique<core::SignInService>(m_dir->filePath(QStringLiteral("account.json")), false);
        m_counting = std::make_unique<CountingSignIn>(*m_signIn);
        m_account = std::make_unique<desktop::AccountViewModel>(m_counting.get(), m_settings.get());
        // The secret store is tied to the test's folder path, so a second store opened on the same
        // path can look up what this one saved.
        m_passwords = std::make_shared<sql::SqlPasswords>(std::make_shared<core::OsSecretStore>(m_dir->path()));
        // The owner is given as a function rather than a window, because the right owner depends
        // on what is open at the time of asking.
        m_dialogs = std::make_unique<desktop::DialogService>(m_engine, [] { return WindowRegistry::instance()->owner(); });
        m_assistant = std::make_unique<assistant::AssistantService>(
            assistant::AssistantSettingsStore(m_dir->filePath(QStringLiteral("assistant.json"))),
            assistant::AssistantSecrets(std::make_shared<core::OsSecretStore>(m_dir->path())));
        m_windows = std::make_unique<ScriptedPickers>(m_engine, [] { return WindowRegistry::instance()->owner(); });
    }

    // Qt Test calls this after a failed test too, possibly before open() ran, hence the null check
    // on the model.
    void cleanup()
    {
        // A read that a selection started ends before its editor and the hub go.
        if (m_model && m_model->current())
            QTRY_VERIFY_WITH_TIMEOUT(!m_model->current()->isBusy(), 10000);
        // Users go before what they use: the model, the hub, then the services, with the account
        // before the counting wrapper, the wrapper before the real sign-in service, and the folder
        // last.
        m_model.reset();
        m_hub.reset();
        m_store.reset();
        m_windows.reset();
        m_assistant.reset();
        m_dialogs.reset();
        m_passwords.reset();
        m_account.reset();
        m_counting.reset();
        m_signIn.reset();
        m_settings.reset();
        m_dir.reset();
    }

    void loadsTheListWithoutSelecting()
    {
        open({SavedFill(target("s2", "beta")), SavedFill(target("s1", "Alpha"))});
        // The file was written with s2 first and the rows come out with s1 first, so the order
        // shown is not the order passed in.
        QCOMPARE(names(*m_model), (QStringList{"s1/Alpha", "s2/beta"}));
        QCOMPARE(m_model->fills()->At(0)->description(), QStringLiteral("s1, Windows sign-in"));
        QVERIFY(!m_model->isEmpty());
        QCOMPARE(m_model->selected(), nullptr);
        // Both commands act on the selected fill and must be off while there is none, even though
        // the list has entries.
        QVERIFY(!m_model->removeCommand()->canRun());
        QVERIFY(!m_model->forgetPasswordCommand()->canRun());
        select("beta");
        QVERIFY(m_model->removeCommand()->canRun());

        // A second open() in the same test: the model built over an empty file must carry over
        // neither the rows nor the selection.
        open({});
        QVERIFY(m_model->isEmpty());
        QCOMPARE(m_model->selected(), nullptr);
    }

    void newFillAfterThePicker_data()
    {
        QTest::addColumn<SqlTarget>("picked");
        QTest::addColumn<QStringList>("list");
        // Tells whose options the fill ended up with: 7 is what the listed fill was given, 1 is
        // what a fill with default options has.
        QTest::addColumn<qint32>("seed");
        QTest::newRow("new database gets the defaults")
            << target("s1", "Gamma") << QStringList{"s1/Alpha", "s1/Gamma"} << 1;
        // The same server and database under another sign-in keeps its tables and options.
        QTest::newRow("listed database keeps its options")
            << target(" S1", "alpha ", SqlSignIn::SqlLogin, QStringLiteral("sa")) << QStringList{" S1/alpha "} << 7;
    }

    void newFillAfterThePicker()
    {
        QFETCH(SqlTarget, picked);
        QFETCH(QStringList, list);
        QFETCH(qint32, seed);
        open({SavedFill(target("s1", "Alpha"), SeededOptions(7))});
        // In the second row " S1" and "alpha " match the listed s1/Alpha despite case, outer
        // blanks and the other sign-in. The single entry is updated and keeps seed 7, instead of a
        // second one being added with seed 1.
        m_model->AddPicked(picked);
        QCOMPARE(names(*m_model), list);
        QVERIFY(m_model->selected());
        // The target is kept exactly as picked, blanks and sign-in included; the loose match only
        // decides which entry it belongs to.
        QCOMPARE(m_model->selected()->Saved().Target(), picked);
        QCOMPARE(m_model->selected()->Saved().Options().Seed(), seed);
        // Read back from disk: two fills after picking Gamma, still one after picking the listed
        // database again.
        QCOMPARE(FillStore(storePath()).Fills().size(), list.size());
    }

    void changeDatabaseAfterThePicker_data()
    {
        QTest::addColumn<SqlTarget>("picked");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("another server: the old entry goes")
            << target("s9", "Alpha") << QStringList{"s9/Alpha", "s2/Beta"};
        // Only the case of the name and the sign-in differ, so this counts as the same database,
        // and the entry takes the new spelling.
        QTest::newRow("another sign-in: one entry, updated")
            << target("s1", "ALPHA", SqlSignIn::Entra) << QStringList{"s1/ALPHA", "s2/Beta"};
        // Two entries become one. Beta's own options, seed 3, give way to those of the fill being
        // moved.
        QTest::newRow("onto another listed database: it takes the options")
            << target("s2", "Beta", SqlSignIn::Entra) << QStringList{"s2/Beta"};
    }

    void changeDatabaseAfterThePicker()
    {
        QFETCH(SqlTarget, picked);
        QFETCH(QStringList, list);
        open({SavedFill(target("s1", "Alpha"), SeededOptions(7)), SavedFill(target("s2", "Beta"), SeededOptions(3))});
        select("Alpha");
        // The editor saves edits to the store, not to the list: the flow starts from the latest.
        m_store->Save(SavedFill(target("s1", "Alpha"), SeededOptions(8)));
        m_model->ChangeSelectedTo(picked);
        QCOMPARE(names(*m_model), list);
        QCOMPARE(m_model->selected()->Saved().Target(), picked);
        // Each possible source has its own seed: 7 is the list's older copy, 3 the entry being
        // replaced and 8 the latest save in the store. Only 8 shows that the flow read the store
        // before moving the fill.
        QCOMPARE(m_model->selected()->Saved().Options().Seed(), 8);
        QCOMPARE(FillStore(storePath()).Fills().size(), list.size());
    }

    void failedWriteChangesNothing()
    {
        // The query text alone is 8192 characters, twice the 4096 bytes that withSmallFiles()
        // allows, so whatever else the file holds the write cannot fit.
        const ColumnSettings column(ColumnSettings::Fields{.Query = QString(8192, QLatin1Char('q'))});
        const FillOptions large = FillOptions().with([&](auto &fields) {
            fields.Tables = NameMap<TableSettings>({{QStringLiteral("dbo.T"), TableSettings().with([&](auto &table) {
                                                         table.Columns = NameMap<ColumnSettings>({{QStringLiteral("C"), column}});
                                                     })}});
        });
        open({SavedFill(target("s1", "Alpha")), SavedFill(target("s2", "Beta"))});
        select("Alpha");
        // Kept as a pointer, so the later check proves that the very same item is still selected
        // and not an equal one built in its place.
        app::FillItemViewModel *selected = m_model->selected();
        // Saved while no limit applies, so only the move further down runs into it.
        m_store->Save(SavedFill(target("s1", "Alpha"), large));
        const QByteArray before = readAll(storePath());
        // Confirms that the file really is over the limit, and that the bytes to compare with
        // later are not empty because of a failed read.
        QVERIFY(before.size() > 8192);
        // Moving the large fill to another server is one write of a file past the limit.
        withSmallFiles([&] { m_model->ChangeSelectedTo(target("s9", "Alpha")); });
        // Only the fixed start of the message is compared, as the rest depends on the reason given
        // for the failed write.
        QVERIFY2(m_model->error().startsWith(QStringLiteral("Could not save the list of fills: ")),
                 qPrintable(m_model->error()));
        // The old file must survive byte for byte: a failed save may not leave it cut short or
        // empty.
        QCOMPARE(readAll(storePath()), before);
        QCOMPARE(names(*m_model), (QStringList{"s1/Alpha", "s2/Beta"}));
        QCOMPARE(m_model->selected(), selected);
        // The store's own list must match the file too. If it already held s9, the next successful
        // save would write a change the user was told had failed.
        QCOMPARE(m_store->Fills().size(), 2);
        QCOMPARE(m_store->Fills().constFirst().Target().Server(), QStringLiteral("s1"));

        // The next successful change clears the error.
        m_model->ChangeSelectedTo(target("s9", "Alpha"));
        // The same move succeeds once the limit is lifted, so the failure came from the write and
        // left nothing behind that blocks a retry.
        QCOMPARE(m_model->error(), QString());
        QCOMPARE(names(*m_model), (QStringList{"s9/Alpha", "s2/Beta"}));
    }

    void removeAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the fill") << false;
        QTest::newRow("Yes removes the only fill") << true;
    }

    void removeAsksFirst()
    {
        QFETCH(bool, yes);
        open({SavedFill(target("s1", "Alpha"))});
        select("Alpha");
        const QByteArray before = readAll(storePath());
        // Started rather than awaited: the command cannot finish until answer() clicks a button.
        const auto done = start([this] { return m_model->removeCommand()->executeAsync(); });
        QString detail;
        answer(QStringLiteral("Remove Alpha from the list?"), yes, &detail);
        QCOMPARE(detail, QStringLiteral("The database stays as it is; only Vintrell SQL Plentor's list changes."));
        QTRY_VERIFY_WITH_TIMEOUT(*done, 5000);
        QCOMPARE(m_model->isEmpty(), yes);
        // Yes must leave nothing selected, and No must leave the selection as it was, so the
        // expected value is the answer itself.
        QCOMPARE(m_model->selected() == nullptr, yes);
        QCOMPARE(m_model->fills()->count(), yes ? 0 : 1);
        QCOMPARE(FillStore(storePath()).Fills().size(), yes ? 0 : 1);
        if (!yes)
            QCOMPARE(readAll(storePath()), before);
        // Follows the selection: after Yes there is nothing left to remove, after No the command
        // can be run again.
        QCOMPARE(m_model->removeCommand()->canRun(), !yes);
    }

    void forgetPassword_data()
    {
        QTest::addColumn<int>("signIn");
        QTest::addColumn<bool>("canRun");
        QTest::newRow("Entra") << int(SqlSignIn::Entra) << false;
        QTest::newRow("Windows") << int(SqlSignIn::Windows) << false;
        QTest::newRow("SQL login") << int(SqlSignIn::SqlLogin) << true;
    }

    void forgetPassword()
    {
        QFETCH(int, signIn);
        QFETCH(bool, canRun);
        // A server of its own, so parallel runs on the same keyring never meet.
        const QString server = QStringLiteral("forget-") + core::Guid::NewGuid().ToString(u"N");
        // Only the SQL login carries a user name; the other two sign-ins are built without one.
        const SqlTarget login(server, QStringLiteral("Shop"), SqlSignIn(signIn), false,
                              SqlSignIn(signIn) == SqlSignIn::SqlLogin ? std::optional(QStringLiteral("sa")) : std::nullopt);
        open({SavedFill(login)});
        const QString secret = core::Guid::NewGuid().ToString(u"N");
        // Saved for all three sign-ins under the same server and user, so the Entra and Windows
        // rows can show that the command leaves a stored password alone. The last argument makes
        // it reach the keyring as well as the cache, which the fresh lookup below relies on.
        m_passwords->Set(server, QStringLiteral("sa"), secret, true);
        // Attached after open(), so only signals caused by the selection are counted.
        QSignalSpy announced(m_model.get(), &MainViewModel::isSqlLoginChanged);
        select("Shop");
        // One signal is expected in each row, including those where the value turns out to be
        // false.
        QCOMPARE(announced.size(), 1);
        QCOMPARE(m_model->isSqlLogin(), canRun);
        QCOMPARE(m_model->forgetPasswordCommand()->canRun(), canRun);
        // Run in the rows where canRun() is false as well: there it must do nothing.
        m_model->forgetPasswordCommand()->execute();
        // Gone from memory and from the keyring: a new cache over the same store finds nothing.
        sql::SqlPasswords fresh(std::make_shared<core::OsSecretStore>(m_dir->path()));
        // The password should be gone exactly where the command could run: for the SQL login
        // has_value() is false, for Entra and Windows it is true.
        QCOMPARE(m_passwords->Get(server, QStringLiteral("sa")).has_value(), !canRun);
        QCOMPARE(fresh.Get(server, QStringLiteral("sa")).has_value(), !canRun);
        // Clears what the Entra and Windows rows left in the keyring, which may outlive the
        // temporary folder.
        m_passwords->Forget(server, QStringLiteral("sa"));
    }

    void settingsSavesRefreshTheAccount()
    {
        open({});
        // Building the model reads no account by itself, so the counts below come from the saves
        // alone.
        QCOMPARE(m_counting->accountReads, 0);
        // Saving unchanged settings is enough: the refresh follows the save, not a difference in
        // the values.
        m_settings->Save(m_settings->Current());
        // Waits for the first refresh before saving again, so the two cannot overlap and each save
        // can be matched with one read.
        QTRY_COMPARE_WITH_TIMEOUT(m_counting->accountReads, 1, 5000);
        m_settings->Save(m_settings->Current());
        QTRY_COMPARE_WITH_TIMEOUT(m_counting->accountReads, 2, 5000);
        // Gives a surplus read time to turn up; without the pause, a third one arriving late would
        // be missed.
        QTest::qWait(50);
        QCOMPARE(m_counting->accountReads, 2);
        QCOMPARE(m_account->error(), QString());
    }

    void failedRefreshShowsOnTheAccount()
    {
        open({});
        // A folder where the remembered account should be: the read fails.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("account.json")));
        // The failure must end up as text on the account view model, not as an exception out of
        // StartAsync().
        Await(m_model->StartAsync());
        QVERIFY2(m_account->error().startsWith(QStringLiteral("The remembered sign-in could not be read")),
                 qPrintable(m_account->error()));
    }

    void openProjectOfANewTargetAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }

    void openProjectOfANewTargetAsksFirst()
    {
        QFETCH(bool, yes);
        open({SavedFill(target("s1", "Alpha"))});
        // Listed under Windows sign-in; the project names a SQL login that trusts the certificate.
        const QString path = m_dir->filePath(QStringLiteral("alpha.plentor.json"));
        // The fourth argument turns on trust for the server certificate, which the question's
        // detail must mention.
        const SqlTarget named(QStringLiteral("s1"), QStringLiteral("Alpha"), SqlSignIn::SqlLogin, true, QStringLiteral("sa"));
        Await(engine::PlentorProject::SaveAsync(path, named, SeededOptions(5), {}));
        // Kept to show that opening a project never rewrites the project file, whichever answer is
        // given.
        const QByteArray project = readAll(path);
        const QByteArray before = readAll(storePath());
        // An earlier failure stays until a flow succeeds: the question leaves it alone.
        Await(m_model->OpenProjectFileAsync(m_dir->filePath(QStringLiteral("missing.json")), {}));
        const QString earlier = m_model->error();
        QCOMPARE(earlier, QStringLiteral("Project file not found: ") + m_dir->filePath(QStringLiteral("missing.json")));

        const auto done = start([this, path] { return m_model->OpenProjectFileAsync(path, {}); });
        QString detail;
        answer(QStringLiteral("Open the fill for Alpha on s1?"), yes, &detail);
        QCOMPARE(detail, QStringLiteral("The project file names this server. Vintrell will connect to it with your SQL "
                                        "login sa, and trust its certificate without checking it."));
        QTRY_VERIFY_WITH_TIMEOUT(*done, 5000);
        QCOMPARE(readAll(path), project);
        // No must leave all of it alone: the file, the list, the empty selection and the error
        // from the earlier attempt.
        if (!yes) {
            QCOMPARE(readAll(storePath()), before);
            QCOMPARE(names(*m_model), QStringList{"s1/Alpha"});
            QCOMPARE(m_model->selected(), nullptr);
            QCOMPARE(m_model->error(), earlier);
            return;
        }
        // The name reads the same as before because server and database match the listed fill.
        // That the entry was replaced shows in the target and in seed 5.
        QCOMPARE(names(*m_model), QStringList{"s1/Alpha"});
        QVERIFY(m_model->selected());
        QCOMPARE(m_model->selected()->Saved().Target(), named);
        QCOMPARE(m_model->selected()->Saved().Options().Seed(), 5);
        QCOMPARE(FillStore(storePath()).Fills().constFirst().Target(), named);
        // The successful flow clears the earlier "not found" error, which the No answer left in
        // place.
        QCOMPARE(m_model->error(), QString());
    }

    void openProjectCommandPicksThenOpens()
    {
        const SqlTarget listed = target("s1", "Alpha");
        open({SavedFill(listed, SeededOptions(2))});
        const QString path = m_dir->filePath(QStringLiteral("alpha.plentor.json"));
        Await(engine::PlentorProject::SaveAsync(path, listed, SeededOptions(6), {}));
        // A cancelled picker changes nothing.
        QVERIFY(m_model->openProjectCommand()->canRun());
        // The scripted picker has no path yet and so returns nothing, as a cancelled one does. The
        // selection stays empty and the stored seed stays 2, not the project's 6.
        Await(m_model->openProjectCommand()->executeAsync());
        QCOMPARE(m_model->selected(), nullptr);
        QCOMPARE(m_store->Fills().constFirst().Options().Seed(), 2);
        m_windows->project = path;
        // The project names exactly the listed target and brings no query or file, so the flow
        // asks nothing and can be awaited directly.
        Await(m_model->openProjectCommand()->executeAsync());
        QVERIFY(m_model->selected());
        QCOMPARE(m_model->selected()->Saved().Options().Seed(), 6);
        QCOMPARE(m_model->error(), QString());
    }

    void openProjectOfAListedTargetAsksNothing()
    {
        const SqlTarget listed(QStringLiteral("s1"), QStringLiteral("Alpha"), SqlSignIn::SqlLogin, false, QStringLiteral("sa"));
        open({SavedFill(listed, SeededOptions(2))});
        const QString path = m_dir->filePath(QStringLiteral("alpha.plentor.json"));
        // Server and login in another case: the same connection.
        Await(engine::PlentorProject::SaveAsync(path, listed.WithServer(QStringLiteral("S1")).WithUserName(QStringLiteral("SA")),
                                                SeededOptions(9), {}));
        const qsizetype windows = WindowRegistry::instance()->windows().size();
        // Awaited with nobody to answer, so a question here would keep the flow from finishing.
        // The window count then confirms that no dialog was left open.
        Await(m_model->OpenProjectFileAsync(path, {}));
        QCOMPARE(WindowRegistry::instance()->windows().size(), windows);
        // The match ignores case, but the entry takes the project's spelling, so s1 becomes S1.
        QCOMPARE(names(*m_model), QStringList{"S1/Alpha"});
        QCOMPARE(m_model->selected()->Saved().Options().Seed(), 9);
    }

    // A listed database's project that brings its own SQL query or CSV file is asked about too:
    // its first preview would run them. No leaves the listed fill as it was.
    void openProjectOfAListedTargetWithSourcesAsks_data()
    {
        QTest::addColumn<QString>("generator");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("line");
        // The expected line gives the table and column, the kind of source and its text, here the
        // query itself, so the user can read what would run.
        QTest::newRow("SQL query, No") << "sql" << false << "dbo.T.C, SQL query: SELECT 1";
        QTest::newRow("SQL query, Yes") << "sql" << true << "dbo.T.C, SQL query: SELECT 1";
        QTest::newRow("CSV file, No") << "csv" << false << "dbo.T.C, CSV file: /tmp/codes.csv";
    }

    void openProjectOfAListedTargetWithSourcesAsks()
    {
        QFETCH(QString, generator);
        QFETCH(bool, yes);
        QFETCH(QString, line);
        const SqlTarget listed(QStringLiteral("s1"), QStringLiteral("Alpha"), SqlSignIn::SqlLogin, false, QStringLiteral("sa"));
        open({SavedFill(listed, SeededOptions(2))});
        select("Alpha");
        // Both a query and a file are set in every row, and the generator decides which one
        // counts: "sql" must list SELECT 1, "csv" must list the path.
        const ColumnSettings column(ColumnSettings::Fields{.Generator = generator,
                                                           .Query = QStringLiteral("SELECT 1"),
                                                           .File = QStringLiteral("/tmp/codes.csv")});
        const FillOptions sourced = SeededOptions(9).with([&](auto &fields) {
            fields.Tables = NameMap<TableSettings>({{QStringLiteral("dbo.T"), TableSettings().with([&](auto &table) {
                                                         table.Columns = NameMap<ColumnSettings>({{QStringLiteral("C"), column}});
                                                     })}});
        });
        const QString path = m_dir->filePath(QStringLiteral("alpha.plentor.json"));
        Await(engine::PlentorProject::SaveAsync(path, listed, sourced, {}));
        const QByteArray before = readAll(storePath());

        const auto done = start([this, path] { return m_model->OpenProjectFileAsync(path, {}); });
        QString detail;
        answer(QStringLiteral("Open the fill for Alpha on s1?"), yes, &detail);
        // Matching the end of the text, heading included, shows that exactly one source is listed
        // and that the unused setting is not.
        QVERIFY2(detail.endsWith(QStringLiteral("from the project:\n") + line), qPrintable(detail));
        QTRY_VERIFY_WITH_TIMEOUT(*done, 5000);
        if (!yes) {
            // The listed fill keeps seed 2 in the file and in the selected item; the project's 9
            // may appear in neither.
            QCOMPARE(readAll(storePath()), before);
            QCOMPARE(FillStore(storePath()).Fills().constFirst().Options().Seed(), 2);
            QCOMPARE(m_model->selected()->Saved().Options().Seed(), 2);
            return;
        }
        QCOMPARE(FillStore(storePath()).Fills().constFirst().Options().Seed(), 9);
        QCOMPARE(m_model->selected()->Saved().Options().Seed(), 9);
    }

    void openProjectFailureIsShownAsItStands_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not JSON") << QByteArray("hello world");
        // Well-formed JSON with a value of the wrong type: the row count is the text "5" instead
        // of a number.
        QTest::newRow("rows as text") << QByteArray("{\n  \"target\": {\"server\": \"s\", \"database\": \"d\"},\n"
                                                    "  \"tables\": {\"dbo.T\": {\"rows\": \"5\"}}\n}\n");
        // Correct types but an incomplete target: SQL sign-in is named without a user.
        QTest::newRow("no user for sql") << QByteArray("{\"target\": {\"server\": \"s\", \"database\": \"d\", \"signIn\": \"sql\"}}");
    }

    void openProjectFailureIsShownAsItStands()
    {
        QFETCH(QByteArray, text);
        open({SavedFill(target("s1", "Alpha"))});
        const QString path = m_dir->filePath(QStringLiteral("broken.plentor.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closed before the model opens the path, so the buffered text is on disk by then.
        file.close();
        QString expected;
        // The expected message comes from parsing the same text with the same path. The test thus
        // follows the parser's wording and checks only that the model shows it unchanged.
        try {
            engine::PlentorProject::Parse(QString::fromUtf8(text), path);
        } catch (const engine::PlentorProjectException &failure) {
            expected = failure.message();
        }
        // Also fails if the parser did not throw, since the expected text would then still be
        // empty.
        QVERIFY(expected.startsWith(path));
        const QByteArray before = readAll(storePath());
        Await(m_model->OpenProjectFileAsync(path, {}));
        QCOMPARE(m_model->error(), expected);
        QCOMPARE(readAll(storePath()), before);
        QCOMPARE(m_model->selected(), nullptr);
    }

    void saveProjectSuffix_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("yes");
        // The file name expected to hold the project afterwards; empty means that nothing was
        // written and the old content stays.
        QTest::addColumn<QString>("written");
        // The picker asked about the path it returned; only a different, suffixed path asks here.
        QTest::newRow("suffixed name, file there") << "fill.plentor.json" << true << false << false << "fill.plentor.json";
        QTest::newRow("plain name, nothing there") << "fill" << false << false << false << "fill.plentor.json";
        // The suffix replaces a plain .json ending: fill.json becomes fill.plentor.json, which is
        // already there and so has to be asked about.
        QTest::newRow("json name, suffixed file there, No") << "fill.json" << true << true << false << QString();
        QTest::newRow("plain name, suffixed file there, Yes") << "fill" << true << true << true << "fill.plentor.json";
    }

    void saveProjectSuffix()
    {
        QFETCH(QString, picked);
        QFETCH(bool, existing);
        QFETCH(bool, asked);
        QFETCH(bool, yes);
        QFETCH(QString, written);
        const SqlTarget shop(QStringLiteral("s1"), QStringLiteral("Shop"), SqlSignIn::Windows);
        open({SavedFill(shop, SeededOptions(4))});
        select("Shop");
        const QString full = m_dir->filePath(QStringLiteral("fill.plentor.json"));
        if (existing) {
            // The file object ends with this block, which closes it and flushes "kept" to disk
            // before the save looks at the path.
            QFile file(full);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        const QString path = m_dir->filePath(picked);
        // Started this way in all rows, even those that expect no question: an unexpected dialog
        // then shows up as a timeout on the flag.
        const auto done = start([this, path] { return m_model->SaveProjectFileAsync(path, {}); });
        if (asked) {
            QString detail;
            answer(QStringLiteral("Replace fill.plentor.json?"), yes, &detail);
            QCOMPARE(detail, QStringLiteral("A project file with that name is already there. Replacing it loses what it held."));
        }
        QTRY_VERIFY_WITH_TIMEOUT(*done, 5000);
        // The No answer: the old file keeps its content, and no message claims a save.
        if (written.isEmpty()) {
            QCOMPARE(readAll(full), QByteArray("kept"));
            QCOMPARE(m_model->message(), QString());
            return;
        }
        const engine::PlentorProject saved = Await(engine::PlentorProject::LoadAsync(full, {}));
        QCOMPARE(saved.Target(), shop);
        QCOMPARE(saved.Options().Seed(), 4);
        QCOMPARE(m_model->message(), QStringLiteral("Saved the fill to ") + full + QStringLiteral("."));
        // When a suffix was added, nothing may be left under the name as picked; when the picked
        // name already had it, both paths are the same file.
        QVERIFY(!QFileInfo::exists(path) || path == full);
    }

    void saveProjectFailureBecomesTheError()
    {
        // A SQL login without a user name cannot be saved as a project; a folder cannot be written.
        const SqlTarget nobody(QStringLiteral("s1"), QStringLiteral("Shop"), SqlSignIn::SqlLogin);
        open({SavedFill(nobody)});
        select("Shop");
        const QString path = m_dir->filePath(QStringLiteral("shop.plentor.json"));
        Await(m_model->SaveProjectFileAsync(path, {}));
        QVERIFY2(m_model->error().startsWith(path + QStringLiteral(": the target signs in with sql")),
                 qPrintable(m_model->error()));
        // The target is refused before a file is created, so no empty or partial project is left.
        QVERIFY(!QFileInfo::exists(path));

        // Builds a new model, so the error from the first half cannot satisfy the check in the
        // second.
        open({SavedFill(target("s1", "Shop"))});
        select("Shop");
        // Puts a folder with something in it where the file should go, so a file can be neither
        // written there nor renamed over it. The path already has the full suffix, so no question
        // comes up on the way.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("shop.plentor.json/inside")));
        Await(m_model->SaveProjectFileAsync(path, {}));
        QVERIFY2(m_model->error().contains(path), qPrintable(m_model->error()));
        QCOMPARE(m_model->message(), QString());
    }

    void assistantContextWithoutAnEditor()
    {
        open({SavedFill(target("s1", "Alpha"))});
        // A fill is listed but not selected, so there is no editor to add anything and the context
        // holds only the tool's name.
        QCOMPARE(m_model->AssistantContext(), assistant::AssistantContext(QStringLiteral("Vintrell SQL Plentor")));
        // A remembered account: only who is signed in joins the tool.
        core::AuthenticationRecord record;
        record.Username = QStringLiteral("ana@contoso.com");
        record.Authority = QStringLiteral("login.example");
        record.HomeAccountId = QStringLiteral("oid.tid");
        record.TenantId = QStringLiteral("tid");
        record.ClientId = QStringLiteral("client");
        // Written after the sign-in service was built on this path; StartAsync() is what makes the
        // model pick it up.
        QFile file(m_dir->filePath(QStringLiteral("account.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(record.Serialize());
        file.close();
        Await(m_model->StartAsync());
        // The two empty arguments stay empty because nothing is selected; only the remembered user
        // name is added.
        QCOMPARE(m_model->AssistantContext(), assistant::AssistantContext(QStringLiteral("Vintrell SQL Plentor"), {}, {},
                                                                          QStringLiteral("ana@contoso.com")));
    }

    void toggleAssistant()
    {
        open({});
        QVERIFY(m_model->assistant());
        // Compares addresses: the panel must use the service handed to the hub, not one of its
        // own.
        QCOMPARE(m_model->assistant()->Service().get(), m_assistant.get());
        QSignalSpy shown(m_model.get(), &MainViewModel::showAssistantChanged);
        m_model->toggleAssistantCommand()->execute();
        QVERIFY(m_model->showAssistant());
        // Already shown, so this must send no signal. Of the three calls only the two toggles
        // count, which gives the 2 expected below.
        m_model->setShowAssistant(true);
        m_model->toggleAssistantCommand()->execute();
        QVERIFY(!m_model->showAssistant());
        QCOMPARE(shown.size(), 2);
    }
};

// Creates the application and runs the test slots. The generated file included after it holds the
// meta-object code, needed here because the Q_OBJECT class is declared in a source file and not in
// a header.
QTEST_MAIN(MainViewModelTest)
#include "mainviewmodel_qtest.moc"

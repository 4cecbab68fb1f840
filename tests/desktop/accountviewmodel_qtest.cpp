/*
 * Runs the account view model against the real sign-in service, with a fake identity server, a
 * simulated browser and an in-memory secret store around it. init builds the chain for each test
 * row, from the settings store to the model, and cleanup takes it down again. Calls made through
 * the model pass a wrapper that counts them and can hold them, while tests use the real service
 * directly to prepare or check state uncounted. For overlapping calls a test starts a task, emits
 * released to let the held one go on, and waits for its done flag.
 */
#include "core/signinrequiredexception.h"
#include "core/signinservice.h"
#include "desktop/ViewModels/accountviewmodel.h"
#include "desktop/settingsstore.h"
#include "tests/core/support/fakeentra.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtTest/QtTest>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace vintrell::desktop;
using vintrell::core::CancellationSource;
using vintrell::core::CancellationToken;
using vintrell::core::SignInAccount;
using vintrell::testing::Await;

namespace {

// A thin wrapper over the real sign-in service: it counts the calls and can hold the next account
// read (after the service answered), credential request or sign-in (before the service is asked)
// until the test releases it; a cancelled hold throws. The answers are the service's own.
class CountingSignIn : public QObject, public vintrell::core::ISignInService
{
    Q_OBJECT

public:
    explicit CountingSignIn(vintrell::core::ISignInService &real) : m_real(real) {}

    int credentialCalls = 0, signIns = 0, accountReads = 0, signOuts = 0;
    bool holdNextRead = false, holdSignIn = false, holdCredential = false;

    // The flag is cleared before the wait, so only one request is held; another that arrives
    // meanwhile would go straight to the service and raise the count.
    QCoro::Task<std::shared_ptr<vintrell::core::TokenCredential>> GetCredentialAsync(bool useCommandLine,
                                                                                     CancellationToken cancel) override
    {
        ++credentialCalls;
        if (std::exchange(holdCredential, false))
            co_await hold(cancel);
        co_return co_await m_real.GetCredentialAsync(useCommandLine, cancel);
    }
    // Unlike the other two flags, holdSignIn is not cleared here, so it holds later sign-ins as
    // well until the test resets it.
    QCoro::Task<SignInAccount> SignInAsync(CancellationToken cancel) override
    {
        ++signIns;
        if (holdSignIn)
            co_await hold(cancel);
        co_return co_await m_real.SignInAsync(cancel);
    }
    // The flag is taken on entry, so a read that starts later is not held in its place. Holding
    // after the service has answered makes the answer stale by the time the caller gets it.
    QCoro::Task<std::optional<SignInAccount>> GetAccountAsync(CancellationToken cancel) override
    {
        ++accountReads;
        const bool held = std::exchange(holdNextRead, false);
        std::optional<SignInAccount> answer = co_await m_real.GetAccountAsync(cancel);
        if (held)
            co_await hold(cancel);
        co_return answer;
    }
    bool SignOut() override
    {
        ++signOuts;
        return m_real.SignOut();
    }

signals:
    void released();

private:
    // One signal ends the wait both on release and on cancellation, and the check after it tells
    // the two apart by throwing only for a cancelled token. The signal is not remembered: emitted
    // before the wait begins, it releases nothing. The cancel callback is queued, so the coroutine
    // resumes from the event loop and not inside the call that cancels.
    QCoro::Task<> hold(CancellationToken cancel)
    {
        auto registration = cancel.onCancelled([this] { QMetaObject::invokeMethod(this, &CountingSignIn::released, Qt::QueuedConnection); });
        co_await qCoro(this, &CountingSignIn::released);
        cancel.throwIfCancellationRequested();
    }

    // Not owned, so the real service must outlive the wrapper.
    vintrell::core::ISignInService &m_real;
};

// Starts a task now and keeps it, so a test can let it finish later.
struct Started
{
    bool done = false;
    std::exception_ptr failure;
};

// An exception is kept for the test to inspect instead of being lost with the task. done is set
// last, so once it is true, failure has its final value.
QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<Started> state)
{
    try {
        co_await std::move(task);
    } catch (...) {
        state->failure = std::current_exception();
    }
    state->done = true;
}

// A QCoro task runs at once up to its first suspension, so the work has already begun when this
// returns. The task returned by track is dropped while its coroutine runs on; the shared state
// stays valid for whichever side ends last.
std::shared_ptr<Started> start(QCoro::Task<> task)
{
    auto state = std::make_shared<Started>();
    track(std::move(task), state);
    return state;
}

} // namespace

class AccountViewModelTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    vintrell::testing::FakeEntra m_entra;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<vintrell::core::SignInService> m_real;
    std::unique_ptr<CountingSignIn> m_service;
    bool m_followBrowser = true, m_browserOpens = true;
    int m_browserOpened = 0;
    std::unique_ptr<AccountViewModel> m_model;

    // Starts from the current settings so that the other fields keep their values. The tests call
    // RefreshAsync afterwards to have the model show the change.
    void setSettings(bool useCli, std::optional<QString> tenant)
    {
        DesktopSettings settings = m_store->Current();
        settings.UseAzureCli = useCli;
        settings.TenantId = std::move(tenant);
        m_store->Save(settings);
    }

    // Signs in through the real service, past the wrapper, so no call is counted.
    void signInDirectly() { Await(m_real->SignInAsync({})); }

    QString tenantOfAccount() const { return QStringLiteral("Tenant ") + m_entra.homeTenant; }

private slots:
    // Runs before each test row. The temporary folder and the fake server live as long as the
    // whole test object, so the settings, user name and denial flag a former row may have changed
    // are set back here.
    void init()
    {
        m_store = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("desktop.json")));
        setSettings(false, std::nullopt);
        m_entra.userName = QStringLiteral("ana.lee@example.org");
        m_entra.denyInBrowser = false;
        m_followBrowser = m_browserOpens = true;
        m_browserOpened = 0;
        m_network = std::make_unique<QNetworkAccessManager>();
        vintrell::core::AzureSettings azure;
        azure.authorityHost = m_entra.server.Base();
        azure.managementEndpoint = QUrl(QStringLiteral("https://management.example"));
        azure.clientId = vintrell::testing::FakeEntra::ClientId;
        azure.ssl = vintrell::testing::TestPki::Instance().Trusting();
        azure.network = m_network.get();
        // Longer than the 5 seconds the tests wait, so a sign-in without an answer ends through
        // its cancellation and not through this timeout.
        azure.browserTimeout = std::chrono::milliseconds(10'000);
        // A browser that is not followed leaves the sign-in waiting until it is cancelled.
        azure.openBrowser = [this](const QUrl &address) {
            // Counted before the outcome is decided, so an attempt that fails to open the browser
            // counts too.
            ++m_browserOpened;
            if (m_browserOpens && m_followBrowser)
                vintrell::testing::FollowLikeBrowser(m_network.get(), address);
            return m_browserOpens;
        };
        m_real = std::make_unique<vintrell::core::SignInService>(
            m_dir.filePath(QStringLiteral("account.json")), false,
            std::make_shared<vintrell::testing::MemorySecretStore>(), azure);
        m_service = std::make_unique<CountingSignIn>(*m_real);
        m_model = std::make_unique<AccountViewModel>(m_service.get(), m_store.get());
    }

    // The order follows the pointers: the model uses the wrapper and the settings store, the
    // wrapper refers to the real service, and that service uses the network manager. Signing out
    // first matters because the next row builds its service on the same account.json.
    void cleanup()
    {
        m_model.reset();
        m_service.reset();
        m_real->SignOut();
        m_real.reset();
        m_network.reset();
        m_store.reset();
    }

    void initialsOf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("hyphenated given names") << "ana-maria.lee@example.org" << "AM";
        QTest::newRow("leading @ is not cut") << "@admin" << QString();
        QTest::newRow("digit first") << "7seas crew" << "7C";
        QTest::newRow("only separators") << " ._- " << QString();
        QTest::newRow("blank") << "   " << QString();
        QTest::newRow("null") << QString() << QString();
        QTest::newRow("one word") << "bob@x" << "B";
        QTest::newRow("other script") << "émile.ørsted" << "ÉØ";
        QTest::newRow("single units upper-cased") << "ßen x" << "ßX";
        QTest::newRow("part not starting with a letter skipped") << "(x) ann bo" << "AB";
    }

    void initialsOf()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        const QString result = AccountViewModel::InitialsOf(name);
        QCOMPARE(result, initials);
        // QCOMPARE treats a null and an empty string as equal, so the null state is compared
        // separately.
        QCOMPARE(result.isNull(), initials.isNull());
    }

    void azureCliMode_data()
    {
        QTest::addColumn<std::optional<QString>>("tenant");
        QTest::addColumn<QString>("tenantText");
        QTest::newRow("no tenant") << std::optional<QString>() << QString();
        QTest::newRow("settings tenant") << std::optional<QString>(QStringLiteral("t-9")) << QStringLiteral("Tenant t-9");
    }

    // A browser account exists before the mode is switched, so the model has something it must
    // ignore. The zero counts show that it neither reads that account nor passes sign-in or
    // sign-out on to the service.
    void azureCliMode()
    {
        QFETCH(std::optional<QString>, tenant);
        QFETCH(QString, tenantText);
        signInDirectly();
        setSettings(true, tenant);
        Await(m_model->RefreshAsync({}));
        QVERIFY(m_model->isSignedIn());
        QVERIFY(m_model->usesAzureCli());
        QCOMPARE(m_model->accountText(), QStringLiteral("Signed in through az login"));
        QVERIFY(m_model->initials().isNull());
        QVERIFY(m_model->userName().isNull());
        QCOMPARE(m_model->tenantText(), tenantText);
        QCOMPARE(m_service->accountReads, 0);

        Await(m_model->SignInAsync({}));
        QCOMPARE(m_model->error(), QStringLiteral("Vintrell is set to use az login. Run az login in a terminal to change who is signed in."));
        Await(m_model->SignOutAsync());
        QCOMPARE(m_model->error(), QStringLiteral("Vintrell is set to use az login. Run az logout in a terminal to sign out."));
        QCOMPARE(m_service->signIns, 0);
        QCOMPARE(m_service->signOuts, 0);
        QVERIFY(Await(m_real->GetAccountAsync({})));
        // The credential is the service's az login one; asking for it opens no further browser.
        QVERIFY(Await(m_model->GetCredentialAsync({})));
        QCOMPARE(m_service->credentialCalls, 1);
        // The one opening comes from signInDirectly, which goes through the browser even though
        // the wrapper does not count it.
        QCOMPARE(m_browserOpened, 1);
        QVERIFY(m_model->isSignedIn());
        QCOMPARE(m_model->accountText(), QStringLiteral("Signed in through az login"));
    }

    void browserSignInThenSignOut()
    {
        Await(m_model->RefreshAsync({}));
        QVERIFY(!m_model->isSignedIn());
        QCOMPARE(m_model->accountText(), QStringLiteral("Not signed in"));
        Await(m_model->signInCommand()->executeAsync());
        QVERIFY(m_model->isSignedIn());
        QVERIFY(!m_model->isBusy());
        QCOMPARE(m_model->accountText(), QStringLiteral("Signed in as ana.lee@example.org"));
        QCOMPARE(m_model->initials(), QStringLiteral("AL"));
        QCOMPARE(m_model->userName(), QStringLiteral("ana.lee@example.org"));
        QCOMPARE(m_model->tenantText(), tenantOfAccount());
        QVERIFY(m_model->error().isNull());
        Await(m_model->signOutCommand()->executeAsync());
        QVERIFY(!m_model->isSignedIn());
        QCOMPARE(m_model->accountText(), QStringLiteral("Not signed in"));
        QVERIFY(m_model->initials().isNull());
        QVERIFY(m_model->tenantText().isNull());
        // Asks the real service, to show that the account itself is gone and not just the text in
        // the model.
        QVERIFY(!Await(m_real->GetAccountAsync({})));
        QCOMPARE(m_service->signOuts, 1);
        // Signed out, the credential is asked of the service again and refused.
        QVERIFY_THROWS_EXCEPTION(vintrell::core::SignInRequiredException, Await(m_model->GetCredentialAsync({})));
    }

    // The signed-in account brings a tenant of its own, so the settings value has to win over it
    // and not merely fill a gap.
    void settingsTenantOverridesAccount()
    {
        signInDirectly();
        setSettings(false, QStringLiteral("t-settings"));
        Await(m_model->RefreshAsync({}));
        QCOMPARE(m_model->tenantText(), QStringLiteral("Tenant t-settings"));
    }

    void failedSignInShowsOneLine_data()
    {
        QTest::addColumn<bool>("browserOpens");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<QString>("error");
        QTest::newRow("no browser") << false << false << QStringLiteral("Sign in failed: Could not open the browser to sign in.");
        QTest::newRow("denied in the browser") << true << true << QStringLiteral("Sign in failed: The sign-in was cancelled in the browser.");
    }

    void failedSignInShowsOneLine()
    {
        QFETCH(bool, browserOpens);
        QFETCH(bool, denied);
        QFETCH(QString, error);
        m_browserOpens = browserOpens;
        m_entra.denyInBrowser = denied;
        Await(m_model->SignInAsync({}));
        QCOMPARE(m_model->error(), error);
        QVERIFY(!m_model->isBusy());
        QVERIFY(!m_model->isSignedIn());
        // In both rows the browser was asked for once: a failed sign-in is not tried again.
        QCOMPARE(m_browserOpened, 1);
    }

    void credentialIsAskedOnceAndKept()
    {
        signInDirectly();
        m_service->holdCredential = true;
        std::shared_ptr<vintrell::core::TokenCredential> first, second;
        // The lambda takes the model and the result as parameters instead of capturing them,
        // because the lambda object is gone after this statement while its coroutine is still
        // held. The result is passed by reference, so first and second must outlive the tasks.
        auto a = start([](AccountViewModel *m, auto &out) -> QCoro::Task<> { out = co_await m->GetCredentialAsync({}); }(m_model.get(), first));
        auto b = start([](AccountViewModel *m, auto &out) -> QCoro::Task<> { out = co_await m->GetCredentialAsync({}); }(m_model.get(), second));
        emit m_service->released();
        QTRY_VERIFY_WITH_TIMEOUT(a->done && b->done, 5000);
        QVERIFY(!a->failure && !b->failure);
        // The hold applied to the first request alone, so a second one reaching the service would
        // show up here as 2. Both callers share the one pending request and its result.
        QCOMPARE(m_service->credentialCalls, 1);
        QVERIFY(first && first == second);
        // A refresh drops it: the next request asks again.
        Await(m_model->RefreshAsync({}));
        // first still owns the old credential, so its address cannot be reused and a different
        // pointer means a new object.
        QVERIFY(Await(m_model->GetCredentialAsync({})) != first);
        QCOMPARE(m_service->credentialCalls, 2);
    }

    void credentialWaitsForSignIn()
    {
        m_service->holdSignIn = true;
        auto signIn = start(m_model->SignInAsync({}));
        // No wait is needed: the sign-in has already run up to the hold when start returns.
        QVERIFY(m_model->isBusy());
        auto request = start([](AccountViewModel *m) -> QCoro::Task<> { co_await m->GetCredentialAsync({}); }(m_model.get()));
        // Lets the event loop run for a while, so a request that did not wait for the sign-in
        // would have time to reach the service.
        QTest::qWait(50);
        QVERIFY(!request->done);
        QCOMPARE(m_service->credentialCalls, 0);
        emit m_service->released();
        QTRY_VERIFY_WITH_TIMEOUT(signIn->done && request->done, 5000);
        QVERIFY(!request->failure);
        QCOMPARE(m_service->credentialCalls, 1);
        QVERIFY(m_model->isSignedIn());
    }

    void cancelledSignInLeavesNoError()
    {
        // The real sign-in waits for a browser that never answers.
        m_followBrowser = false;
        m_model->signInCommand()->execute();
        // Cancelling only makes sense once the service is really waiting for the browser, and the
        // opened count is the sign of that.
        QTRY_COMPARE_WITH_TIMEOUT(m_browserOpened, 1, 5000);
        QVERIFY(m_model->isBusy());
        QVERIFY(m_model->signInCancelCommand()->canRun());
        m_model->signInCancelCommand()->execute();
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->isBusy(), 5000);
        QVERIFY(m_model->error().isNull());
        QVERIFY(!m_model->isSignedIn());
        // The command's running state is waited for on its own, as it need not end at the same
        // moment as the model's busy state.
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->signInCommand()->running(), 5000);
        QVERIFY(!Await(m_real->GetAccountAsync({})));
    }

    void staleRefreshChangesNothing()
    {
        // The older refresh reads the browser account and is held; the user then chooses az login
        // and a newer refresh completes. The older one must not bring the browser account back.
        signInDirectly();
        m_service->holdNextRead = true;
        auto older = start(m_model->RefreshAsync({}));
        // Makes sure the first read has used up holdNextRead before the settings change, so the
        // hold belongs to the older refresh.
        QTRY_COMPARE_WITH_TIMEOUT(m_service->accountReads, 1, 5000);
        setSettings(true, std::nullopt);
        Await(m_model->RefreshAsync({}));
        QCOMPARE(m_model->accountText(), QStringLiteral("Signed in through az login"));
        emit m_service->released();
        QTRY_VERIFY_WITH_TIMEOUT(older->done, 5000);
        QVERIFY(!older->failure);
        QCOMPARE(m_model->accountText(), QStringLiteral("Signed in through az login"));
        QVERIFY(m_model->userName().isNull());
    }
};

// Supplies the application object and its event loop, which the timed waits and the queued release
// depend on. The moc output is included below because classes with Q_OBJECT are defined in a
// source file.
QTEST_MAIN(AccountViewModelTest)
#include "accountviewmodel_qtest.moc"

#include "core/signinrequiredexception.h"
#include "desktop/ViewModels/accountviewmodel.h"
#include "desktop/settingsstore.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace vintrell::desktop;
using vintrell::core::CancellationSource;
using vintrell::core::CancellationToken;
using vintrell::core::SignInAccount;
using vintrell::testing::Await;

namespace {

class StubCredential : public vintrell::core::TokenCredential
{
public:
    QCoro::Task<vintrell::core::AccessToken> GetTokenAsync(vintrell::core::TokenRequestContext, CancellationToken) override
    {
        co_return vintrell::core::AccessToken{};
    }
};

// A sign-in service that remembers one account in memory, counts its calls, and can hold its next
// account read, credential request or sign-in until the test releases it (a cancelled hold throws).
class FakeSignIn : public QObject, public vintrell::core::ISignInService
{
    Q_OBJECT

public:
    std::optional<SignInAccount> remembered;
    SignInAccount next{QStringLiteral("ana.lee@example.org"), QStringLiteral("tenant-a")};
    int credentialCalls = 0, signIns = 0, accountReads = 0, signOuts = 0;
    bool holdNextRead = false, holdSignIn = false, holdCredential = false;
    bool failSignIn = false;

    QCoro::Task<std::shared_ptr<vintrell::core::TokenCredential>> GetCredentialAsync(bool, CancellationToken cancel) override
    {
        ++credentialCalls;
        if (std::exchange(holdCredential, false))
            co_await hold(cancel);
        if (!remembered)
            throw vintrell::core::SignInRequiredException();
        co_return std::make_shared<StubCredential>();
    }
    QCoro::Task<SignInAccount> SignInAsync(CancellationToken cancel) override
    {
        ++signIns;
        if (holdSignIn)
            co_await hold(cancel);
        if (failSignIn)
            throw std::runtime_error("The browser could not be opened.");
        remembered = next;
        co_return next;
    }
    QCoro::Task<std::optional<SignInAccount>> GetAccountAsync(CancellationToken cancel) override
    {
        ++accountReads;
        const std::optional<SignInAccount> answer = remembered;
        if (std::exchange(holdNextRead, false))
            co_await hold(cancel);
        co_return answer;
    }
    bool SignOut() override
    {
        ++signOuts;
        return std::exchange(remembered, std::nullopt).has_value();
    }

signals:
    void released();

private:
    QCoro::Task<> hold(CancellationToken cancel)
    {
        auto registration = cancel.onCancelled([this] { QMetaObject::invokeMethod(this, &FakeSignIn::released, Qt::QueuedConnection); });
        co_await qCoro(this, &FakeSignIn::released);
        cancel.throwIfCancellationRequested();
    }
};

// Starts a task now and keeps it, so a test can let it finish later.
struct Started
{
    bool done = false;
    std::exception_ptr failure;
};

QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<Started> state)
{
    try {
        co_await std::move(task);
    } catch (...) {
        state->failure = std::current_exception();
    }
    state->done = true;
}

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
    std::unique_ptr<FakeSignIn> m_service;
    std::unique_ptr<AccountViewModel> m_model;

    void setSettings(bool useCli, std::optional<QString> tenant)
    {
        DesktopSettings settings = m_store->Current();
        settings.UseAzureCli = useCli;
        settings.TenantId = std::move(tenant);
        m_store->Save(settings);
    }

private slots:
    void init()
    {
        m_store = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("desktop.json")));
        setSettings(false, std::nullopt);
        m_service = std::make_unique<FakeSignIn>();
        m_model = std::make_unique<AccountViewModel>(m_service.get(), m_store.get());
    }

    void cleanup()
    {
        m_model.reset();
        m_service.reset();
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
        QCOMPARE(result.isNull(), initials.isNull());
    }

    void azureCliMode_data()
    {
        QTest::addColumn<std::optional<QString>>("tenant");
        QTest::addColumn<QString>("tenantText");
        QTest::newRow("no tenant") << std::optional<QString>() << QString();
        QTest::newRow("settings tenant") << std::optional<QString>(QStringLiteral("t-9")) << QStringLiteral("Tenant t-9");
    }

    void azureCliMode()
    {
        QFETCH(std::optional<QString>, tenant);
        QFETCH(QString, tenantText);
        m_service->remembered = m_service->next;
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
        QCOMPARE(m_model->tenantText(), QStringLiteral("Tenant tenant-a"));
        QVERIFY(m_model->error().isNull());
        Await(m_model->signOutCommand()->executeAsync());
        QVERIFY(!m_model->isSignedIn());
        QCOMPARE(m_model->accountText(), QStringLiteral("Not signed in"));
        QVERIFY(m_model->initials().isNull());
        QVERIFY(m_model->tenantText().isNull());
        QVERIFY(!m_service->remembered);
        // Signed out, the credential is asked of the service again and refused.
        QVERIFY_THROWS_EXCEPTION(vintrell::core::SignInRequiredException, Await(m_model->GetCredentialAsync({})));
    }

    void settingsTenantOverridesAccount()
    {
        m_service->remembered = m_service->next;
        setSettings(false, QStringLiteral("t-settings"));
        Await(m_model->RefreshAsync({}));
        QCOMPARE(m_model->tenantText(), QStringLiteral("Tenant t-settings"));
    }

    void failedSignInShowsOneLine()
    {
        m_service->failSignIn = true;
        Await(m_model->SignInAsync({}));
        QCOMPARE(m_model->error(), QStringLiteral("Sign in failed: The browser could not be opened."));
        QVERIFY(!m_model->isBusy());
        QVERIFY(!m_model->isSignedIn());
    }

    void credentialIsAskedOnceAndKept()
    {
        m_service->remembered = m_service->next;
        m_service->holdCredential = true;
        std::shared_ptr<vintrell::core::TokenCredential> first, second;
        auto a = start([](AccountViewModel *m, auto &out) -> QCoro::Task<> { out = co_await m->GetCredentialAsync({}); }(m_model.get(), first));
        auto b = start([](AccountViewModel *m, auto &out) -> QCoro::Task<> { out = co_await m->GetCredentialAsync({}); }(m_model.get(), second));
        emit m_service->released();
        QTRY_VERIFY_WITH_TIMEOUT(a->done && b->done, 5000);
        QVERIFY(!a->failure && !b->failure);
        QCOMPARE(m_service->credentialCalls, 1);
        QVERIFY(first && first == second);
        // A refresh drops it: the next request asks again.
        Await(m_model->RefreshAsync({}));
        QVERIFY(Await(m_model->GetCredentialAsync({})) != first);
        QCOMPARE(m_service->credentialCalls, 2);
    }

    void credentialWaitsForSignIn()
    {
        m_service->holdSignIn = true;
        auto signIn = start(m_model->SignInAsync({}));
        QVERIFY(m_model->isBusy());
        auto request = start([](AccountViewModel *m) -> QCoro::Task<> { co_await m->GetCredentialAsync({}); }(m_model.get()));
        QTest::qWait(50);
        QVERIFY(!request->done);
        QCOMPARE(m_service->credentialCalls, 0);
        emit m_service->released();
        QTRY_VERIFY_WITH_TIMEOUT(signIn->done && request->done, 5000);
        QVERIFY(!request->failure);
        QCOMPARE(m_service->credentialCalls, 1);
    }

    void cancelledSignInLeavesNoError()
    {
        m_service->holdSignIn = true;
        m_model->signInCommand()->execute();
        QVERIFY(m_model->isBusy());
        QVERIFY(m_model->signInCancelCommand()->canRun());
        m_model->signInCancelCommand()->execute();
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->isBusy(), 5000);
        QVERIFY(m_model->error().isNull());
        QVERIFY(!m_model->isSignedIn());
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->signInCommand()->running(), 5000);
    }

    void staleRefreshChangesNothing()
    {
        // The older refresh reads the browser account and is held; the user then chooses az login
        // and a newer refresh completes. The older one must not bring the browser account back.
        m_service->remembered = m_service->next;
        m_service->holdNextRead = true;
        auto older = start(m_model->RefreshAsync({}));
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

QTEST_MAIN(AccountViewModelTest)
#include "accountviewmodel_qtest.moc"

#pragma once

// The service hub over real parts, for the frame's tests: the account view model over the sign-in
// service and the identity service fake (signed in already), the real window service (counting
// the password questions) over an engine and the window registry, the confirm dialog, a password
// cache over the secure store in a folder of its own, SQL services that trust the test authority
// and ask an HTTPS fake of Resource Graph, and the TDS test server with one SQL login.

#include "app/plentorservices.h"
#include "app/plentorwindows.h"
#include "core/signinservice.h"
#include "desktop/ViewModels/accountviewmodel.h"
#include "desktop/dialogservice.h"
#include "desktop/settingsstore.h"
#include "tests/core/support/fakeentra.h"
#include "tests/core/support/httpsserver.h"
#include "tests/sql/tds/server/testserver.h"

#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

class PrivateKeyring;
class QQmlEngine;
class QQuickWindow;

namespace vintrell::testing {

// Counts credential requests on their way to the real sign-in service.
class CountingSignIn : public core::ISignInService
{
public:
    explicit CountingSignIn(core::ISignInService &real) : m_real(real) {}
    int credentialCalls = 0;

    QCoro::Task<std::shared_ptr<core::TokenCredential>> GetCredentialAsync(bool useCommandLine,
                                                                           core::CancellationToken cancel) override;
    QCoro::Task<core::SignInAccount> SignInAsync(core::CancellationToken cancel) override;
    QCoro::Task<std::optional<core::SignInAccount>> GetAccountAsync(core::CancellationToken cancel) override;
    bool SignOut() override { return m_real.SignOut(); }

private:
    core::ISignInService &m_real;
};

// The real window service, recording the password questions it is asked ("user on server").
class CountingWindows : public app::PlentorWindows
{
public:
    using PlentorWindows::PlentorWindows;
    QStringList asked;

    QCoro::Task<std::optional<app::SqlPasswordAnswer>> AskPasswordAsync(QString server, QString user,
                                                                        QString reason) override;
};

class HubFixture
{
public:
    /// Starts the servers and signs in; the engine serves the windows.
    explicit HubFixture(QQmlEngine *engine);
    ~HubFixture();

    /// A fresh account view model, password cache (on a new secret folder) and hub.
    void Renew();
    /// A hub like `hub`, over another password cache.
    std::unique_ptr<app::PlentorServices> HubOver(std::shared_ptr<sql::SqlPasswords> passwords);
    /// A new cache over the current secret folder, as a later run would make.
    std::shared_ptr<sql::SqlPasswords> NewCache() const;
    /// A SQL-login target on the test server (its login unless another is named).
    sql::SqlTarget Login(QString database = QStringLiteral("Sales"), QString server = {}, QString user = {}) const;
    /// Adds a scripted answer (results, an error, a delay) to the test server's fixture.
    void Answer(nlohmann::ordered_json query);
    /// An answer of one nvarchar column with these rows.
    static nlohmann::ordered_json Rows(const QString &text, const QStringList &values);
    /// The answer to the SQL service's connection test: the server's login and "Sales".
    nlohmann::ordered_json TestAnswer() const;
    /// The statement of the SQL service's connection test.
    static const QString TestStatement;

    QTemporaryDir dir;
    std::unique_ptr<desktop::SettingsStore> settings;
    FakeEntra entra;
    FakeHttpsServer graph;
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<core::SignInService> signIn;
    std::unique_ptr<CountingSignIn> counting;
    std::unique_ptr<desktop::AccountViewModel> account;
    std::unique_ptr<desktop::DialogService> dialogs;
    std::unique_ptr<CountingWindows> windows;
    std::unique_ptr<tds::testserver::TestServer> server;
    QString address, user, password, secretFolder;
    std::shared_ptr<sql::SqlPasswords> passwords;
    std::unique_ptr<app::PlentorServices> hub;
    /// The credential of each SQL service made, in order.
    QList<std::shared_ptr<core::TokenCredential>> made;
    /// Off: the services trust the system's authorities only, so the test server's certificate
    /// is refused.
    bool trustTestAuthority = true;
};

/// Runs `exec` (which makes the test object and runs it) in a GUI application whose session bus,
/// home and data folders belong to a keyring of this program's own, started before the first use
/// of the bus, so a test can lock it (`OwnKeyring`) without touching anyone else's.
int ExecWithOwnKeyring(int argc, char **argv, const std::function<int()> &exec);
/// That keyring while `ExecWithOwnKeyring` runs.
PrivateKeyring *OwnKeyring();

/// "<prefix>" followed by 12 random hex digits.
QString Fresh(const char *prefix);
/// One key press per character, each with its text (QTest::keyClicks takes widgets only).
void TypeText(QWindow *window, const QString &text);
/// A left click in the middle of the named item.
bool Click(QQuickWindow *window, const QString &objectName);
/// The last opened window once it has this title and is exposed and active; null otherwise.
QQuickWindow *WaitForDialog(const QString &title, int ms = 5000);

} // namespace vintrell::testing

/*
 * Work on SQL targets gets its service here: the factory is called on each request, with the
 * account's credential when Entra is needed and without one otherwise. Passwords take another
 * path: EnsurePasswordsAsync finds the SQL logins that have none yet, asks for them one by one and
 * hands the answers to RememberPassword, which the picker also uses. Getting a service does not
 * ask for passwords, so a caller with SQL logins has to see to them separately.
 */
#include "app/plentorservices.h"

#include "app/iplentorwindows.h"
#include "core/invalidoperationerror.h"
#include "desktop/ViewModels/accountviewmodel.h"
#include "desktop/settingsstore.h"

#include <QtCore/QSet>

#include <algorithm>

namespace vintrell::app {

PlentorServices::PlentorServices(SqlServiceFactory sqlFactory, desktop::AccountViewModel *account,
                                 assistant::AssistantService *assistant, desktop::SettingsStore *settings,
                                 FillStore *store, desktop::IDialogService *dialogs, IPlentorWindows *windows,
                                 std::shared_ptr<sql::SqlPasswords> passwords)
    : m_sqlFactory(std::move(sqlFactory)), m_account(account), m_assistant(assistant), m_settings(settings),
      m_store(store), m_dialogs(dialogs), m_windows(windows), m_passwords(std::move(passwords))
{
}

std::optional<QString> PlentorServices::TenantId() const
{
    // Read from the settings on each call; no copy is held here.
    return m_settings->Current().TenantId;
}

QCoro::Task<std::shared_ptr<sql::ISqlService>> PlentorServices::GetSqlServiceAsync(QList<sql::SqlTarget> targets,
                                                                                  core::CancellationToken cancel)
{
    // One Entra target is enough: Windows plus Entra needs the credential, while an empty list
    // does not. The list is taken by value because a coroutine can outlast its caller's variables.
    const bool needsEntra = std::any_of(targets.cbegin(), targets.cend(), [](const sql::SqlTarget &target) {
        return target.SignIn() == sql::SqlSignIn::Entra;
    });
    co_return co_await GetSqlServiceAsync(needsEntra, std::move(cancel));
}

QCoro::Task<std::shared_ptr<sql::ISqlService>> PlentorServices::GetSqlServiceAsync(bool needsEntra,
                                                                                  core::CancellationToken cancel)
{
    // The account is not asked here, so Windows and SQL login work does not depend on anyone being
    // signed in.
    if (!needsEntra)
        co_return m_sqlFactory(nullptr);
    std::shared_ptr<core::TokenCredential> credential = co_await m_account->GetCredentialAsync(std::move(cancel));
    co_return m_sqlFactory(std::move(credential));
}

QCoro::Task<std::unique_ptr<engine::PlentorService>> PlentorServices::CreateFillerAsync(sql::SqlTarget target,
                                                                                       core::CancellationToken cancel)
{
    // The target only decides whether a credential is needed; it is not passed on to the engine
    // object.
    const bool needsEntra = target.SignIn() == sql::SqlSignIn::Entra;
    std::shared_ptr<sql::ISqlService> service = co_await GetSqlServiceAsync(needsEntra, std::move(cancel));
    co_return std::make_unique<engine::PlentorService>(std::move(service), m_scriptStarted);
}

QCoro::Task<bool> PlentorServices::EnsurePasswordsAsync(QList<sql::SqlTarget> targets, QString reason)
{
    struct Login
    {
        QString server;
        QString user;
    };
    QList<Login> logins;
    QSet<QString> seen;
    for (const sql::SqlTarget &target : targets) {
        if (target.SignIn() != sql::SqlSignIn::SqlLogin)
            continue;
        const QString user = target.UserName().value_or(QString()).trimmed();
        const QString server = target.Server().trimmed();
        // A blank server has no password to ask for; opening it fails later with its own message.
        if (user.isEmpty() || server.isEmpty())
            continue;
        // The cache's own key: server and login trimmed and lower-cased per UTF-16 unit.
        const QString key = sql::SqlPasswords::Key(server, user);
        // "SRV1 " with SA and "srv1" with sa make the same key, so the user is asked once, with
        // the first spelling.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        logins.append({server, user});
    }
    for (const Login &login : logins) {
        if (m_passwords->Get(login.server, login.user))
            continue;
        const std::optional<SqlPasswordAnswer> answer = co_await m_windows->AskPasswordAsync(login.server, login.user,
                                                                                             reason);
        // No answer stops the whole round: later logins are not asked about, but passwords given
        // before it stay kept.
        if (!answer)
            co_return false;
        // The password is in memory whatever the secure store says; the caller goes on with it.
        RememberPassword(login.server, login.user, answer->Password, answer->Remember);
    }
    co_return true;
}

std::optional<QString> PlentorServices::RememberPassword(const QString &server, const QString &userName,
                                                         const QString &password, bool remember)
{
    try {
        m_passwords->Set(server, userName, password, remember);
    } catch (const core::InvalidOperationError &error) {
        // Only this error becomes a sentence to show; others pass to the caller.
        return error.message();
    }
    return std::nullopt;
}

QString PlentorServices::Describe(const sql::SqlTarget &target)
{
    // Entra adds no words and the database is left out, so the rows of one listing can share the
    // text. A SQL login can give "srv1, SQL login sa, trusts its certificate".
    QString text = target.Server();
    if (target.SignIn() == sql::SqlSignIn::Windows)
        text += QStringLiteral(", Windows sign-in");
    else if (target.SignIn() == sql::SqlSignIn::SqlLogin)
        text += QStringLiteral(", SQL login ") + target.UserName().value_or(QString());
    if (target.TrustServerCertificate())
        text += QStringLiteral(", trusts its certificate");
    return text;
}

} // namespace vintrell::app

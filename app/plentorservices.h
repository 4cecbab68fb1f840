#pragma once

#include "core/cancellation.h"
#include "core/tokencredential.h"
#include "engine/plentorservice.h"
#include "sql/sqlpasswords.h"
#include "sql/sqlservice.h"
#include "sql/sqltarget.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vintrell::assistant {
class AssistantService;
}
namespace vintrell::desktop {
class AccountViewModel;
class IDialogService;
class SettingsStore;
} // namespace vintrell::desktop

namespace vintrell::app {

class FillStore;
class IPlentorWindows;

/// Makes a new SQL service over an Entra credential (null when no target needs one). The
/// start-up's factory builds a `sql::SqlService` over the process-wide password cache.
using SqlServiceFactory = std::function<std::shared_ptr<sql::ISqlService>(std::shared_ptr<core::TokenCredential>)>;

/// The one object through which the view models reach the application's long-lived stores and
/// services. The start-up creates it once; its members are set here and never change (but for
/// the script hook a test may set), and the objects behind the pointers outlive it. UI thread
/// only; the awaits resume there.
class PlentorServices
{
public:
    PlentorServices(SqlServiceFactory sqlFactory, desktop::AccountViewModel *account,
                    assistant::AssistantService *assistant, desktop::SettingsStore *settings, FillStore *store,
                    desktop::IDialogService *dialogs, IPlentorWindows *windows,
                    std::shared_ptr<sql::SqlPasswords> passwords);

    const SqlServiceFactory &SqlFactory() const { return m_sqlFactory; }
    desktop::AccountViewModel *Account() const { return m_account; }
    assistant::AssistantService *Assistant() const { return m_assistant; }
    desktop::SettingsStore *Settings() const { return m_settings; }
    FillStore *Store() const { return m_store; }
    desktop::IDialogService *Dialogs() const { return m_dialogs; }
    IPlentorWindows *Windows() const { return m_windows; }
    const std::shared_ptr<sql::SqlPasswords> &Passwords() const { return m_passwords; }

    /// The tenant of the desktop settings as they are now; none for the account's home tenant.
    std::optional<QString> TenantId() const;

    /// A SQL service for all the targets; the account is asked for its credential only when one
    /// of them signs in with Entra. Its failures and cancellation reach the caller.
    QCoro::Task<std::shared_ptr<sql::ISqlService>> GetSqlServiceAsync(QList<sql::SqlTarget> targets,
                                                                     core::CancellationToken cancel);
    /// The same, told directly whether an Entra credential is needed.
    QCoro::Task<std::shared_ptr<sql::ISqlService>> GetSqlServiceAsync(bool needsEntra, core::CancellationToken cancel);

    /// A new fill engine front for the target, over a SQL service made as above, with the
    /// script hook below.
    QCoro::Task<std::unique_ptr<engine::PlentorService>> CreateFillerAsync(sql::SqlTarget target,
                                                                          core::CancellationToken cancel);
    /// The hook every fill engine front made from now on calls at a script's first bytes
    /// (`engine::PlentorService::ScriptStarted`); the start-up sets none.
    void SetScriptStarted(engine::PlentorService::ScriptStarted started) { m_scriptStarted = std::move(started); }

    /// Makes sure the password of every SQL login among the targets is known, asking the user
    /// in the password window for each one that is not (with `reason` under the heading). False
    /// as soon as the user gives none; the logins after it are not asked.
    QCoro::Task<bool> EnsurePasswordsAsync(QList<sql::SqlTarget> targets, QString reason);
    /// Hands the password to the cache (and with `remember` to the secure store); the sentence
    /// to show when the secure store is out of reach, else none. The password is usable either way.
    std::optional<QString> RememberPassword(const QString &server, const QString &userName, const QString &password,
                                            bool remember);

    /// The one-line description the lists show: the server as stored, then ", Windows sign-in" or
    /// ", SQL login " + user, then ", trusts its certificate" when it does.
    static QString Describe(const sql::SqlTarget &target);

private:
    SqlServiceFactory m_sqlFactory;
    desktop::AccountViewModel *m_account;
    assistant::AssistantService *m_assistant;
    desktop::SettingsStore *m_settings;
    FillStore *m_store;
    desktop::IDialogService *m_dialogs;
    IPlentorWindows *m_windows;
    std::shared_ptr<sql::SqlPasswords> m_passwords;
    engine::PlentorService::ScriptStarted m_scriptStarted;
};

} // namespace vintrell::app

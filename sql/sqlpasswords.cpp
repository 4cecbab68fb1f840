/*
 * Caches SQL login passwords in memory in front of a secret store, with both addressed by the same
 * normalised key. Set and Keep write through PutInMemory, Get falls back to the store on a miss,
 * and Forget clears what the entry's origin allows. A change counter per key lets Get notice a
 * write that happened while it read the store without a lock. The exception type carries the
 * server and login for which a password must be asked.
 */
#include "sql/sqlpasswords.h"

#include "core/invalidoperationerror.h"

#include <mutex>

namespace vintrell::sql {

namespace {

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Invariant lower case, one UTF-16 unit at a time, so the key never changes length.
QString lowerInvariant(QString text)
{
    for (QChar &c : text)
        c = c.toLower();
    return text;
}

} // namespace

// The base is initialised before the members, so the message reads server and userName while they
// are still whole; only then are they moved.
SqlPasswordRequiredException::SqlPasswordRequiredException(QString server, QString userName, bool refused,
                                                           std::exception_ptr inner)
    : core::Error(refused ? QStringLiteral("SQL Server refused the password for ") + userName + QStringLiteral(" on ")
                                + server + QStringLiteral(". Enter it again.")
                          : QStringLiteral("Enter the password for ") + userName + QStringLiteral(" on ") + server
                                + QStringLiteral("."),
                  std::move(inner)),
      m_server(std::move(server)), m_userName(std::move(userName)), m_refused(refused)
{
}

QString SqlPasswordRequiredException::typeName() const
{
    return QStringLiteral("SqlPasswordRequiredException");
}

SqlPasswords::SqlPasswords(std::shared_ptr<core::ISecretStore> store) : m_store(std::move(store)) { }

std::shared_ptr<SqlPasswords> SqlPasswords::Shared()
{
    static const std::shared_ptr<SqlPasswords> shared =
        std::make_shared<SqlPasswords>(std::make_shared<core::OsSecretStore>());
    return shared;
}

QString SqlPasswords::Key(const QString &server, const QString &userName)
{
    if (isBlank(server))
        throw core::ArgumentError(QStringLiteral("Server"), QStringLiteral("A server name is needed."));
    if (isBlank(userName))
        throw core::ArgumentError(QStringLiteral("UserName"), QStringLiteral("A login name is needed."));
    // " Srv01 " with "SA" gives "sql-login|srv01|sa".
    return QStringLiteral("sql-login|") + lowerInvariant(server.trimmed()) + QLatin1Char('|')
           + lowerInvariant(userName.trimmed());
}

QString SqlPasswords::PutInMemory(const QString &server, const QString &userName, const QString &password, bool kept)
{
    // Only an empty password is refused; one made of spaces counts as a password.
    if (password.isEmpty())
        throw core::ArgumentError(QStringLiteral("Password"), QStringLiteral("A password is needed."));
    const QString key = Key(server, userName);
    std::unique_lock lock(m_mutex);
    m_passwords.insert(key, password);
    if (kept)
        m_kept.insert(key);
    else
        m_kept.remove(key);
    // Counted under the same lock as the write, so a Get never sees the new password with the old
    // count.
    ++m_changes[key];
    return key;
}

void SqlPasswords::Set(const QString &server, const QString &userName, const QString &password, bool remember)
{
    // Memory comes first, so the password is usable even if the store call below throws. It is not
    // marked as kept, so a later Forget clears the stored copy too.
    const QString key = PutInMemory(server, userName, password, false);
    if (!remember) {
        m_store->Remove(key);
        return;
    }
    try {
        m_store->Set(key, password);
    } catch (const core::SecureStoreUnavailableException &) {
        throw core::InvalidOperationError(
            QStringLiteral("Vintrell keeps the password until it closes, but cannot remember it: the system's "
                           "secure store cannot be reached. On Linux, install and unlock a keyring such as "
                           "gnome-keyring."),
            std::current_exception());
    }
}

void SqlPasswords::Keep(const QString &server, const QString &userName, const QString &password)
{
    PutInMemory(server, userName, password, true);
}

std::optional<QString> SqlPasswords::Get(const QString &server, const QString &userName)
{
    const QString key = Key(server, userName);
    quint64 changes = 0;
    {
        std::shared_lock lock(m_mutex);
        const auto found = m_passwords.constFind(key);
        if (found != m_passwords.cend())
            return *found;
        // A key never changed counts as 0. If Set raises the count from 3 to 4 during the store
        // read, the comparison below discards what was read.
        changes = m_changes.value(key);
    }
    std::optional<QString> stored = m_store->Get(key);
    std::unique_lock lock(m_mutex);
    // A Set or Forget while the store was read wins: its answer is what is in memory now.
    if (m_changes.value(key) != changes) {
        const auto found = m_passwords.constFind(key);
        return found != m_passwords.cend() ? std::optional<QString>(*found) : std::nullopt;
    }
    // A miss is not cached, so the next Get asks the store again.
    if (stored)
        m_passwords.insert(key, *stored);
    return stored;
}

void SqlPasswords::Forget(const QString &server, const QString &userName)
{
    const QString key = Key(server, userName);
    bool kept = false;
    {
        std::unique_lock lock(m_mutex);
        m_passwords.remove(key);
        // True only for a password that came from Keep. The store is then left alone, and the next
        // Get can return the copy remembered there.
        kept = m_kept.remove(key);
        ++m_changes[key];
    }
    if (!kept)
        m_store->Remove(key);
}

} // namespace vintrell::sql

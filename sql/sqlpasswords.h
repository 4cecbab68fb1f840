#pragma once

#include "core/error.h"
#include "core/secretstore.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <shared_mutex>

namespace vintrell::sql {

/// A SQL login's password is missing (`Refused` false) or the server refused it (`Refused`
/// true, after it was forgotten); the application asks the user for it and tries again.
class SqlPasswordRequiredException : public core::Error
{
public:
    SqlPasswordRequiredException(QString server, QString userName, bool refused,
                                 std::exception_ptr inner = nullptr);

    const QString &Server() const noexcept { return m_server; }
    const QString &UserName() const noexcept { return m_userName; }
    bool Refused() const noexcept { return m_refused; }
    QString typeName() const override;

private:
    QString m_server;
    QString m_userName;
    bool m_refused;
};

/// The passwords of SQL logins: kept in memory for the run, and in the OS secret store only
/// when the user asks to remember them. Server and login match without regard to case or
/// surrounding spaces; every database of a server shares its logins' passwords. Safe for use
/// from several threads at once.
class SqlPasswords
{
public:
    explicit SqlPasswords(std::shared_ptr<core::ISecretStore> store);

    /// The process-wide cache over its own `OsSecretStore` in the default folder, made on first
    /// use; every service and the password dialog share it.
    static std::shared_ptr<SqlPasswords> Shared();

    /// Makes the password usable at once; with `remember` also stores it in the secret store,
    /// else removes an earlier stored copy. Throws `core::ArgumentError` ("Password", "Server",
    /// "UserName") for a missing value, and `core::InvalidOperationError` when remembering fails
    /// (the password then stays usable until the process ends).
    void Set(const QString &server, const QString &userName, const QString &password, bool remember);
    /// Makes a password usable for this run only, leaving the secret store as it is: for a typed
    /// password that has not been tried yet. Forgetting it later (the server refused it) leaves
    /// a stored copy, which was never this password, in place. Throws `core::ArgumentError` as
    /// `Set` does.
    void Keep(const QString &server, const QString &userName, const QString &password);
    /// A password set in this run or remembered in an earlier one, or nothing.
    std::optional<QString> Get(const QString &server, const QString &userName);
    /// Leaves no password for the server and login, neither in memory nor in the secret store;
    /// only the memory copy when it came from `Keep`.
    void Forget(const QString &server, const QString &userName);

    /// "sql-login|" + server + "|" + login, both trimmed and lower-cased per UTF-16 unit; the map
    /// key and the secret's name. Throws `core::ArgumentError` for a blank server or login.
    static QString Key(const QString &server, const QString &userName);

private:
    /// Checks the password, puts it in memory (marked as kept for the run only, or not) and
    /// returns its key.
    QString PutInMemory(const QString &server, const QString &userName, const QString &password, bool kept);

    std::shared_ptr<core::ISecretStore> m_store;
    std::shared_mutex m_mutex; // guards m_passwords and m_changes; never held across a store call
    QHash<QString, QString> m_passwords;
    // How often each key was set or forgotten: a Get that read the store keeps what it read only
    // when no change came in meanwhile.
    QHash<QString, quint64> m_changes;
    // Keys whose password in memory came from `Keep` and is not the stored one.
    QSet<QString> m_kept;
};

} // namespace vintrell::sql

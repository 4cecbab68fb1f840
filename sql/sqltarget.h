#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

namespace vintrell::sql {

/// How a target signs in.
enum class SqlSignIn : qint32 {
    /// An Entra access token of the signed-in account, handed over through the client's
    /// access-token callback.
    Entra = 0,
    /// Windows integrated sign-in (Kerberos on Linux); no user name or password.
    Windows = 1,
    /// A SQL Server login: `UserName` plus a password that the target never holds.
    SqlLogin = 2,
};

/// The member name of a sign-in kind ("Entra", "Windows", "SqlLogin"), or its number.
QString signInName(SqlSignIn signIn);

/// A database to work on: an immutable value. Texts are kept as typed (never trimmed here) and
/// compare ordinally, so two targets that differ only in the case of the server differ.
class SqlTarget
{
public:
    SqlTarget(QString server, QString database, SqlSignIn signIn, bool trustServerCertificate = false,
              std::optional<QString> userName = std::nullopt);

    const QString &Server() const { return m_server; }
    const QString &Database() const { return m_database; }
    SqlSignIn SignIn() const { return m_signIn; }
    bool TrustServerCertificate() const { return m_trustServerCertificate; }
    const std::optional<QString> &UserName() const { return m_userName; }

    /// Copies with one field changed.
    SqlTarget WithServer(QString server) const;
    SqlTarget WithDatabase(QString database) const;
    SqlTarget WithSignIn(SqlSignIn signIn) const;
    SqlTarget WithTrustServerCertificate(bool trust) const;
    SqlTarget WithUserName(std::optional<QString> userName) const;

    /// "SqlTarget { Server = ..., Database = ..., SignIn = SqlLogin, TrustServerCertificate = False,
    /// UserName = ... }", an absent user name as nothing.
    QString toString() const;

    bool operator==(const SqlTarget &other) const = default;

private:
    QString m_server;
    QString m_database;
    SqlSignIn m_signIn;
    bool m_trustServerCertificate;
    std::optional<QString> m_userName;
};

/// Combines all five fields.
size_t qHash(const SqlTarget &target, size_t seed = 0);

} // namespace vintrell::sql

#pragma once

// A real Kerberos realm for tests: a KDC of its own in a temporary folder, a user with a random
// password and SQL Server service principals with their keys in a keytab. While it lives, this
// process (and every child it starts) uses the realm's configuration and ticket cache.

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <map>
#include <optional>
#include <stdexcept>

namespace vintrell::tds::testing {

class TestRealmError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TestRealm
{
public:
    /// The KDC program, or empty when Kerberos' KDC is not installed.
    static QString findKdc();

    /// Creates the realm and starts its KDC; throws `TestRealmError` with the tools' output.
    TestRealm();
    /// Stops the KDC, restores the environment and removes the folder.
    ~TestRealm();
    TestRealm(const TestRealm &) = delete;
    TestRealm &operator=(const TestRealm &) = delete;

    const QString &realm() const noexcept { return m_realm; }
    /// The user's full name, such as "sqluser@VINTRELL.TEST".
    QString userPrincipal() const;
    /// The keytab holding the keys of every service added with `intoKeytab`.
    QString keytabPath() const;
    QString folder() const { return m_folder.path(); }

    /// Adds a service principal such as "MSSQLSvc/localhost:1433" with a random key.
    void addService(const QString &principal, bool intoKeytab);
    /// Gets the user a ticket in the realm's ticket cache (the password goes through stdin).
    void signIn();
    /// Points the ticket cache at `name` inside the realm's folder ("empty" holds no ticket).
    void useTicketCache(const QString &name);

private:
    QByteArray run(const QString &program, const QStringList &arguments,
                   const QByteArray &input = QByteArray());
    void writeConfiguration();
    bool startKdc();
    void setEnvironment(const char *name, const QByteArray &value);

    QTemporaryDir m_folder;
    QString m_realm = QStringLiteral("VINTRELL.TEST");
    QString m_user = QStringLiteral("sqluser");
    QByteArray m_password;
    quint16 m_port = 0;
    QProcess m_kdc;
    std::map<QByteArray, std::optional<QByteArray>> m_savedEnvironment;
};

} // namespace vintrell::tds::testing

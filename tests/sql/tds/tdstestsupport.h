#pragma once

// Shared by the tds tests: a Qt application for the event loop, a way to run a coroutine to its
// end, the TdsError a call throws, throw-away certificates, and a test server with a generated SQL
// login.

#include "sql/tds/connection.h"
#include "sql/tds/error.h"
#include "tests/core/support/testapp.h"
#include "tests/sql/tds/server/testserver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>

namespace vintrell::tds::testing {

/// The node executable for the tedious peer scripts, or why they cannot run: node missing, or the
/// pinned peers not installed in the folder peers (`npm ci` in tests/peers; scripts/test.sh does it).
inline QString peerNode(const QString &peers, QString *missing)
{
    if (!QFile::exists(peers + QStringLiteral("/node_modules/tedious/package.json"))) {
        *missing = QStringLiteral("the pinned peers are missing: run `npm ci` in tests/peers (scripts/test.sh does)");
        return {};
    }
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        *missing = QStringLiteral("node is not installed");
    return node;
}

/// The process's Qt application: the one the program made (a Qt Test's GUI application), else
/// the shared test one, made on first use.
inline QCoreApplication *app()
{
    vintrell::testing::EnsureApp();
    return QCoreApplication::instance();
}

// QCoro's waitFor never returns when the awaited task throws, so failures are carried out.
template <typename T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> captured(QCoro::Task<T> task)
{
    try {
        co_return std::pair<std::optional<T>, std::exception_ptr>{co_await std::move(task), nullptr};
    } catch (...) {
        co_return std::pair<std::optional<T>, std::exception_ptr>{std::nullopt, std::current_exception()};
    }
}
struct Outcome
{
    std::exception_ptr error;
};
inline QCoro::Task<Outcome> capturedVoid(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Outcome{std::current_exception()};
    }
    co_return Outcome{};
}

/// Runs a task on the event loop to its end and returns its result (or throws its failure).
template <typename T>
T run(QCoro::Task<T> task)
{
    app();
    auto [value, error] = QCoro::waitFor(captured(std::move(task)));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
inline void run(QCoro::Task<void> task)
{
    app();
    if (std::exception_ptr error = QCoro::waitFor(capturedVoid(std::move(task))).error)
        std::rethrow_exception(error);
}

/// The TdsError `f` throws; a test failure (and an Io error) when it throws none.
template <typename F>
TdsError expectTdsError(F &&f)
{
    try {
        f();
    } catch (const TdsError &e) {
        return e;
    }
    ADD_FAILURE() << "no TdsError was thrown";
    return TdsError(TdsError::Kind::Io, QString());
}

inline const testserver::TestCertificates &certificates()
{
    app();
    static QTemporaryDir dir;
    static testserver::TestCertificates certs;
    static bool made = testserver::TestCertificates::Make(dir.path(), certs);
    if (!made)
        throw std::runtime_error("openssl could not make the test certificates");
    return certs;
}

inline nlohmann::ordered_json loadFixture(const char *name)
{
    QFile f(QStringLiteral(DATA_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("fixture missing");
    return nlohmann::ordered_json::parse(f.readAll().toStdString());
}

/// A test server with a SQL login whose password is made up for this run.
struct ServerUnderTest
{
    QString user = QStringLiteral("vintrell_test");
    QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<testserver::TestServer> server;

    explicit ServerUnderTest(nlohmann::ordered_json fixture, QString sharedPassword = QString())
    {
        if (!sharedPassword.isEmpty())
            password = sharedPassword;
        testserver::TestServer::Settings s;
        s.fixture = std::move(fixture);
        s.certificatePem = certificates().serverCertPem;
        s.privateKeyPem = certificates().serverKeyPem;
        s.userName = user;
        s.password = password;
        server = std::make_unique<testserver::TestServer>(s);
        server->start();
    }

    ConnectionOptions options() const
    {
        ConnectionOptions o;
        o.dataSource = QStringLiteral("localhost,%1").arg(server->port());
        o.initialDatabase = QStringLiteral("Sales");
        o.trustedCaPem = certificates().caPem;
        o.connectTimeout = 10;
        o.credential = SqlCredential{user, SecretText(password)};
        return o;
    }

    std::unique_ptr<Connection> open(ConnectionOptions o)
    {
        auto c = std::make_unique<Connection>(std::move(o));
        run(c->OpenAsync());
        return c;
    }
    std::unique_ptr<Connection> open() { return open(options()); }
};

/// Every row of every result set, as text.
inline QList<QStringList> readAll(Connection &c, SqlCommand command, core::CancellationToken token = {})
{
    return run([](Connection *c, SqlCommand command, core::CancellationToken token) -> QCoro::Task<QList<QStringList>> {
        QList<QStringList> rows;
        auto reader = co_await c->ExecuteReaderAsync(std::move(command), token);
        do {
            while (co_await reader->ReadAsync(token)) {
                QStringList row;
                for (int i = 0; i < reader->FieldCount(); ++i)
                    row << toText(reader->GetValue(i));
                rows << row;
            }
        } while (co_await reader->NextResultAsync(token));
        co_return rows;
    }(&c, std::move(command), token));
}

} // namespace vintrell::tds::testing

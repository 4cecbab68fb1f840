#pragma once

// The engine front's tests run through the real SQL service against the TDS test server, whose
// fixture is made from a schema description. `FrontRig` holds the server, the service and the
// target; `Outcome` carries a run's result or failure out of the event loop.

#include "core/cancellation.h"
#include "engine/plan/fillplanner.h"
#include "engine/plentorservice.h"
#include "engine/values/languagesample.h"
#include "sql/sqlpasswords.h"
#include "sql/sqlservice.h"
#include "tests/core/support/memorysecretstore.h"
#include "tests/engine/support/schemafixture.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace vintrell::engine::testing {

/// The reference date of the front's tests.
inline const core::DateTime Reference(2026, 1, 1);

/// Customers, their orders and the orders' lines, every column NOT NULL, with only ints and
/// texts so a preview's display texts and the server's stored texts read alike.
inline SchemaDescription shop()
{
    TableDescription customers;
    customers.name = QStringLiteral("Customers");
    customers.columns = {{QStringLiteral("Id"), QStringLiteral("int"), false, IdentityDescription{}, {}, {}},
                         {QStringLiteral("Name"), QStringLiteral("nvarchar(50)"), false, {}, {}, {}},
                         {QStringLiteral("City"), QStringLiteral("nvarchar(40)"), false, {}, {}, {}}};
    customers.primaryKeyName = QStringLiteral("PK_Customers");
    customers.primaryKey = {QStringLiteral("Id")};

    TableDescription orders;
    orders.name = QStringLiteral("Orders");
    orders.columns = {{QStringLiteral("Id"), QStringLiteral("int"), false, IdentityDescription{}, {}, {}},
                      {QStringLiteral("CustomerId"), QStringLiteral("int"), false, {}, {}, {}},
                      {QStringLiteral("Quantity"), QStringLiteral("int"), false, {}, {}, {}}};
    orders.primaryKeyName = QStringLiteral("PK_Orders");
    orders.primaryKey = {QStringLiteral("Id")};
    orders.foreignKeys = {{QStringLiteral("FK_Orders_Customers"), {QStringLiteral("CustomerId")}, QStringLiteral("dbo"),
                           QStringLiteral("Customers"), {QStringLiteral("Id")}}};

    TableDescription lines;
    lines.name = QStringLiteral("Lines");
    lines.columns = {{QStringLiteral("Id"), QStringLiteral("int"), false, IdentityDescription{}, {}, {}},
                     {QStringLiteral("OrderId"), QStringLiteral("int"), false, {}, {}, {}},
                     {QStringLiteral("Quantity"), QStringLiteral("int"), false, {}, {}, {}}};
    lines.primaryKeyName = QStringLiteral("PK_Lines");
    lines.primaryKey = {QStringLiteral("Id")};
    lines.foreignKeys = {{QStringLiteral("FK_Lines_Orders"), {QStringLiteral("OrderId")}, QStringLiteral("dbo"),
                          QStringLiteral("Orders"), {QStringLiteral("Id")}}};
    return SchemaDescription{{customers, orders, lines}};
}

/// Options that fill the shop's tables with these rows (0 leaves a table out).
inline FillOptions shopOptions(qint32 customers, qint32 orders, qint32 lines)
{
    return FillOptions({.Tables = NameMap<TableSettings>({{QStringLiteral("dbo.Customers"), TableSettings({.Rows = customers})},
                                                          {QStringLiteral("dbo.Orders"), TableSettings({.Rows = orders})},
                                                          {QStringLiteral("dbo.Lines"), TableSettings({.Rows = lines})}})});
}

/// A test server with a described database, a real `SqlService` that knows its login, and a
/// `PlentorService` over that service.
struct FrontRig
{
    tds::testing::ServerUnderTest server;
    std::shared_ptr<sql::SqlService> sql;
    PlentorService front;
    sql::SqlTarget target;

    explicit FrontRig(nlohmann::ordered_json fixture)
        : server(std::move(fixture)), sql(makeService(server)), front(sql),
          target(server.options().dataSource, QStringLiteral("Sales"), sql::SqlSignIn::SqlLogin, false, server.user)
    {
    }
    explicit FrontRig(const SchemaDescription &description) : FrontRig(MakeSchemaFixture(description)) { }

    static std::shared_ptr<sql::SqlService> makeService(const tds::testing::ServerUnderTest &server)
    {
        auto passwords = std::make_shared<sql::SqlPasswords>(std::make_shared<vintrell::testing::MemorySecretStore>());
        passwords->Set(server.options().dataSource, server.user, server.password, false);
        sql::SqlServiceSettings settings;
        settings.trustedCaPem = tds::testing::certificates().caPem;
        return std::make_shared<sql::SqlService>(nullptr, passwords, settings);
    }

    sql::DatabaseSchema schema() { return tds::testing::run(sql->ReadSchemaAsync(target, {})); }
    FillPlan plan(const FillOptions &options) { return FillPlanner::Plan(schema(), options, Reference, &engine::HoldsLanguage); }

    std::vector<tds::testserver::RecordedRequest> requests(const QString &kind) const
    {
        std::vector<tds::testserver::RecordedRequest> out;
        for (const auto &r : server.server->requests())
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }

    /// Waits (bounded) until the server has seen every session end; true when it has.
    bool allClosed() const
    {
        QElapsedTimer clock;
        clock.start();
        while (server.server->openConnections() != 0 && clock.elapsed() < 5000)
            QThread::msleep(5);
        return server.server->openConnections() == 0;
    }

    /// Cancels `source` from a timer on the event loop once the server has recorded a request
    /// that `when` accepts. Lives as long as the returned object.
    std::unique_ptr<QTimer> cancelWhen(core::CancellationSource source,
                                       std::function<bool(const tds::testserver::RecordedRequest &)> when)
    {
        tds::testing::app();
        auto poll = std::make_unique<QTimer>();
        QTimer *timer = poll.get();
        QObject::connect(timer, &QTimer::timeout, [this, source, when, timer]() mutable {
            for (const auto &r : server.server->requests()) {
                if (when(r)) {
                    source.cancel();
                    timer->stop();
                    return;
                }
            }
        });
        timer->start(2);
        return poll;
    }
};

/// A run's result or its failure.
template <class T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr failure;

    /// The failure's message when it is an `E`; fails the test otherwise.
    template <class E>
    QString message() const
    {
        if (!failure) {
            ADD_FAILURE() << "no failure";
            return {};
        }
        try {
            std::rethrow_exception(failure);
        } catch (const E &e) {
            return e.message();
        } catch (const std::exception &e) {
            ADD_FAILURE() << "another failure: " << e.what();
        }
        return {};
    }
};

template <class T>
Outcome<T> outcome(QCoro::Task<T> task)
{
    Outcome<T> out;
    try {
        out.value = tds::testing::run(std::move(task));
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

} // namespace vintrell::engine::testing

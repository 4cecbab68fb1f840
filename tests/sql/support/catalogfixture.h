#pragma once

// Serves recorded server replies from fixture files (tests/sql/data/*.json) through the
// reading interface, so the catalog code runs without a server. make_fixtures.py in the data
// folder describes the file format and writes the files.

#include "sql/resultreader.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vintrell::sql::testing {

struct FixtureColumn
{
    QString Name;
    QString Type;
};

struct FixtureError
{
    int Number = 0;
    int Class = 16;
    int State = 1;
    QString Message;
};

/// A result set, or a server error raised at that point of the batch.
struct FixtureResult
{
    std::vector<FixtureColumn> Columns;
    std::vector<std::vector<SqlValue>> Rows;
    std::optional<FixtureError> Error;
};

struct FixtureBatch
{
    QString Name;
    std::vector<FixtureResult> Results;
};

/// The replies of one fixture, in the order the batches are sent.
struct Fixture
{
    QString DataSource;
    std::vector<std::shared_ptr<const FixtureBatch>> Batches;

    /// Reads a fixture file; fails with std::runtime_error naming the place of a bad value.
    static Fixture load(const QString &path);
    static Fixture parse(const QByteArray &json);
};

/// A connection that answers the n-th command with the n-th batch of its fixture.
class FixtureConnection : public QueryConnection
{
public:
    explicit FixtureConnection(Fixture fixture);

    QString DataSource() const override { return m_fixture.DataSource; }
    QCoro::Task<std::unique_ptr<ResultReader>> ExecuteReaderAsync(
        QString commandText, int commandTimeoutSeconds, core::CancellationToken cancellation) override;

    /// The texts and time-outs of the commands run so far.
    const QStringList &commands() const { return m_commands; }
    const std::vector<int> &timeouts() const { return m_timeouts; }
    /// Readers handed out and readers closed so far.
    int openedReaders() const { return m_opened; }
    int closedReaders() const { return *m_closed; }

private:
    Fixture m_fixture;
    QStringList m_commands;
    std::vector<int> m_timeouts;
    int m_opened = 0;
    std::shared_ptr<int> m_closed = std::make_shared<int>(0);
};

/// A reader over one fixture batch.
class FixtureReader : public ResultReader
{
public:
    FixtureReader(std::shared_ptr<const FixtureBatch> batch, std::shared_ptr<int> closedCounter = {});

    QCoro::Task<bool> ReadAsync(core::CancellationToken cancellation) override;
    QCoro::Task<bool> NextResultAsync(core::CancellationToken cancellation) override;
    QCoro::Task<void> CloseAsync() override;
    int FieldCount() const override;
    QString GetName(int ordinal) const override;
    QString GetDataTypeName(int ordinal) const override;
    SqlValue GetValue(int ordinal) const override;

    /// Throws the server error when the batch starts with one.
    void throwIfError() const;

private:
    const FixtureResult *current() const;
    void requireOpen() const;

    std::shared_ptr<const FixtureBatch> m_batch;
    std::shared_ptr<int> m_closedCounter;
    size_t m_result = 0;
    qint64 m_row = -1;
    bool m_closed = false;
};

} // namespace vintrell::sql::testing

#pragma once

// Serves recorded server replies from fixture files (tests/sql/data/*.json) through the
// reading interface, so the catalog code runs without a server. The files are in the format the
// TDS test server serves; make_fixtures.py in the data folder describes it and writes them.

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

/// A server error raised after the first `AfterResultSet` result sets of a batch.
struct FixtureError
{
    int Number = 0;
    int Class = 16;
    int State = 1;
    QString Message;
    size_t AfterResultSet = 0;
};

struct FixtureResult
{
    std::vector<FixtureColumn> Columns;
    std::vector<std::vector<SqlValue>> Rows;
};

/// The reply to a batch whose text is `Text` (or starts with it, when `Prefix`).
struct FixtureBatch
{
    QString Name;
    QString Text;
    bool Prefix = false;
    std::vector<FixtureResult> Results;
    std::optional<FixtureError> Error;
};

/// The replies of one fixture.
struct Fixture
{
    QString DataSource;
    std::vector<std::shared_ptr<const FixtureBatch>> Batches;

    /// Reads a fixture file; fails with std::runtime_error naming the place of a bad value.
    static Fixture load(const QString &path);
    static Fixture parse(const QByteArray &json);
};

/// A connection that answers each command with the first reply whose text matches it, and
/// with a server error when none does.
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

    /// Throws the batch's server error when it is due at the current result set.
    void throwIfError() const;

private:
    const FixtureResult *current() const;
    size_t resultCount() const;
    void requireOpen() const;

    std::shared_ptr<const FixtureBatch> m_batch;
    std::shared_ptr<int> m_closedCounter;
    size_t m_result = 0;
    qint64 m_row = -1;
    bool m_closed = false;
};

} // namespace vintrell::sql::testing

#pragma once

// The bulk copy benchmarks' 10-column table and its rows: the bare bulk copy of
// bench/tds_bulkcopy_bench.cpp and the reference of bench/engine_fill_bench.cpp copy the same rows
// into the same table.

#include "sql/tds/bulkcopy.h"
#include "sql/tds/connection.h"

#include <qcoro/qcorotask.h>

#include <QtCore/QStringList>

#include <array>

namespace vintrell::bench {

inline const char *const ColumnNames[] = {"id", "ref", "qty", "level", "amount", "price", "name", "note", "created", "uid"};
inline const char *const ColumnTypes[] = {"int",           "bigint",       "smallint",     "tinyint",      "decimal(18,4)",
                                          "decimal(10,2)", "nvarchar(50)", "nvarchar(50)", "datetime2(7)", "uniqueidentifier"};

/// The benchmark's rows, made one at a time from the row number (the same formulas as
/// bench/tedious_bulk_bench.js). Texts come from tables made once, so that a row costs little
/// more than a few copies and the figures measure the client rather than the row making.
class GeneratedRows : public tds::BulkRowSource
{
public:
    explicit GeneratedRows(qint64 rows) : m_rows(rows)
    {
        for (int k = 0; k < 1000; ++k)
            m_names << QStringLiteral("Customer %1").arg(k);
        for (int k = 0; k < NoteCount; ++k)
            m_notes << QStringLiteral("Order note %1").arg(k);
    }
    int FieldCount() const override { return 10; }
    QString GetName(int ordinal) const override { return QString::fromLatin1(ColumnNames[ordinal]); }
    bool Read() override { return ++m_i < m_rows; }
    tds::SqlValue GetValue(int ordinal) const override
    {
        const qint64 i = m_i;
        switch (ordinal) {
        case 0: return qint32(i + 1);
        case 1: return qint64(1000000000000LL + i);
        case 2: return qint16(i % 30000);
        case 3: return quint8(i % 256);
        case 4: return core::Decimal::FromParts(quint32((i % 100000) * 10000 + 1234), 0, 0, false, 4);
        case 5: return core::Decimal::FromParts(quint32((i % 1000) * 100 + 99), 0, 0, false, 2);
        case 6: return m_names[i % 1000];
        case 7: return m_notes[i % NoteCount];
        case 8: return core::DateTime(BaseTicks + i * 10000000LL + (i % 1000) * 10000LL);
        default: {
            const std::array<std::uint8_t, 8> tail = {0x80, 0, quint8(i >> 40), quint8(i >> 32), quint8(i >> 24),
                                                       quint8(i >> 16), quint8(i >> 8), quint8(i)};
            return core::Guid(quint32(quint64(i) * 2654435761ULL), quint16(i), 0x4000, tail);
        }
        }
    }

private:
    static inline const qint64 BaseTicks = core::DateTime(2024, 1, 1).Ticks();
    static constexpr int NoteCount = 10000;
    qint64 m_rows;
    qint64 m_i = -1;
    QStringList m_names;
    QStringList m_notes;
};

/// Copies `rows` generated rows into the benchmark table dbo.Bench on an open connection, in
/// batches of `batchSize` rows (0: one batch).
inline QCoro::Task<qint64> CopyRowsAsync(tds::Connection *connection, qint64 rows, int batchSize = 0)
{
    GeneratedRows source(rows);
    tds::BulkCopyOptions options;
    options.batchSize = batchSize;
    tds::BulkCopy bulk(*connection, options);
    bulk.DestinationTableName = QStringLiteral("dbo.Bench");
    co_return co_await bulk.WriteToServerAsync(source);
}

} // namespace vintrell::bench

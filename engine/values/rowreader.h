#pragma once

// The row source of bulk copy over a row maker: each `Read` makes the next row on demand, so a
// table of any size streams into the server without being held in memory.

#include "engine/plan/fillplan.h"
#include "engine/values/fillvalue.h"
#include "engine/values/rowmaker.h"
#include "sql/tds/bulkcopy.h"
#include "sql/tds/sqlvalue.h"

#include <QtCore/QString>

#include <optional>
#include <span>

namespace vintrell::engine {

/// Reads the rows of one row maker, forward only. Columns are the maker's written columns, by
/// ordinal. A failure of the maker surfaces from `Read`; its made count and notes are read after
/// bulk copy is done with the reader.
class RowReader : public tds::BulkRowSource
{
public:
    /// A reader over every row of `maker`, which must outlive it.
    explicit RowReader(RowMaker &maker);

    /// Moves to the next made row; false (for good) when the rows ended or the reader is closed.
    bool Read() override;
    int FieldCount() const override;
    QString GetName(int ordinal) const override;
    /// The first column with that name, ignoring case; `core::ArgumentError` naming it otherwise.
    int GetOrdinal(const QString &name) const;
    /// The kind `FillValues::Convert` gives the column.
    ValueKind GetFieldType(int ordinal) const;
    /// The column's SQL type name.
    QString GetDataTypeName(int ordinal) const;
    /// The current row's value as bulk copy sends it; NULL is `std::monostate`.
    tds::SqlValue GetValue(int ordinal) const override;
    /// Copies up to `values.size()` values of the current row; returns how many.
    int GetValues(std::span<tds::SqlValue> values) const;
    bool IsDBNull(int ordinal) const;
    /// Later `Read` calls return false, whatever rows remain to be made.
    void Close();

private:
    const FillRow &Current() const;
    const ColumnFill &Column(int ordinal) const;

    RowMaker &m_maker;
    RowMaker::RowSequence m_rows;
    const FillRow *m_current = nullptr;
    bool m_closed = false;
};

} // namespace vintrell::engine

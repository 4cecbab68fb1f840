#pragma once

// The row source of bulk copy over a row maker: the rows are made on demand, so a table of any
// size streams into the server without being held in memory. Made ahead, they come from a thread
// of the reader's own a few blocks before `Read` asks, so making the rows and sending them run
// side by side.

#include "engine/plan/fillplan.h"
#include "engine/values/fillvalue.h"
#include "engine/values/rowmaker.h"
#include "sql/tds/bulkcopy.h"
#include "sql/tds/sqlvalue.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <span>

namespace vintrell::engine {

/// Reads the rows of one row maker, forward only. Columns are the maker's written columns, by
/// ordinal. A failure of the maker surfaces from `Read` at the row where it happened, after every
/// row made before it; its made count and notes are read after bulk copy is done with the reader
/// (made ahead: once `Read` returned false, or the reader is gone).
class RowReader : public tds::BulkRowSource
{
public:
    /// Where the rows are made.
    enum class Making {
        OnRead, ///< by `Read`, on the reading thread
        /// on one thread the reader starts and owns, at most `AheadRows` rows before `Read`; that
        /// thread is the only one that uses the maker (and its state) until the rows end, the
        /// reader is closed or destroyed, which stops and joins it
        Ahead,
    };
    /// Rows made ahead are handed over in blocks of this many.
    static constexpr int BlockRows = 256;
    /// Rows at most waiting to be read, made ahead: enough to go on making through a batch's
    /// round trip, little enough that memory stays flat.
    static constexpr int AheadRows = 16 * BlockRows;

    /// A reader over every row of `maker`, which must outlive it.
    explicit RowReader(RowMaker &maker, Making making = Making::OnRead);
    ~RowReader() override;
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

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
    /// Later `Read` calls return false, whatever rows remain to be made; rows made ahead stop
    /// being made (the thread is joined).
    void Close();

private:
    struct Ahead;

    const FillRow &Current() const;
    const ColumnFill &Column(int ordinal) const;

    RowMaker &m_maker;
    RowMaker::RowSequence m_rows;
    const FillRow *m_current = nullptr;
    bool m_closed = false;
    std::unique_ptr<Ahead> m_ahead;
};

} // namespace vintrell::engine

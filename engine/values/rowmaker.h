#pragma once

// Whole rows of one planned table, made one at a time as the consumer asks: identity values,
// generated values, parent keys, column orders and unique sets kept. Every kept row feeds the
// fill state, so later rows of the table and later tables see it. Bulk copy, the fill script and
// the preview walk the same rows for the same seed, settings, state and reference date.

#include "core/datetime.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "engine/values/columnform.h"
#include "engine/values/columnlimits.h"
#include "engine/values/columnmaker.h"
#include "engine/values/fillvalue.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vintrell::fakedata {
class Person;
class Randomizer;
}

namespace vintrell::engine {

class FillState;
class ParentPool;

/// Makes the rows of one table for one run. Used by one thread at a time; lives as long as the
/// table's making. The state must outlive it.
class RowMaker
{
public:
    using ColumnMaker = engine::ColumnMaker;

    /// One row being made: its number, its attempt (0, then one more per remake) and the person
    /// its person columns share, made on first use and dropped by `Next`.
    class RowContext
    {
    public:
        RowContext(const RowMaker &maker, qint32 row);
        ~RowContext();
        qint32 Row() const { return m_row; }
        qint32 Attempt() const { return m_attempt; }
        /// The shared person of this attempt (made now if not yet), or null when the table's
        /// person columns draw their own values.
        fakedata::Person *Person();
        /// The next attempt: the next use makes a new person.
        void Next();

    private:
        const RowMaker &m_maker;
        qint32 m_row;
        qint32 m_attempt = 0;
        fakedata::Person *m_person = nullptr;
    };

    /// The lazy rows of `Rows`: `Next` makes the next row, or gives null at the end. The row it
    /// points at lives until the next call (its buffer is reused).
    class RowSequence
    {
    public:
        const FillRow *Next();
        /// Makes the next row like `Next` and swaps it with `row`, whose buffer the row after
        /// it is made in; false at the end (`row` untouched).
        bool NextInto(FillRow &row);

    private:
        friend class RowMaker;
        RowSequence(RowMaker &maker, qint32 target) : m_maker(&maker), m_target(target) { }
        RowMaker *m_maker;
        qint32 m_target;
        qint32 m_rowNumber = 0;
        qint32 m_failures = 0;
        bool m_done = false;
        FillRow m_row;
    };

    /// Builds the value makers of the table's generated columns (fails as they fail) and finds
    /// the state's pools this table's rows feed.
    RowMaker(TableFill table, const FillOptions &options, FillState &state, core::DateTime reference);
    ~RowMaker();
    RowMaker(const RowMaker &) = delete;
    RowMaker &operator=(const RowMaker &) = delete;

    /// At most the smaller of the table's rows and the limit.
    RowSequence Rows(std::optional<qint32> limit = std::nullopt);

    /// The written columns, in row order.
    const std::vector<ColumnFill> &Columns() const { return m_columns; }
    /// How many rows were made so far.
    qint32 Made() const { return m_made; }
    /// The sentences that explain a short table.
    const QStringList &Notes() const { return m_notes; }
    const TableFill &Table() const { return m_table; }

    /// Makes row `rowNumber` into `row`. False with a reason: the table cannot go on; false
    /// without one: the row's unique values clashed too often.
    bool MakeRow(qint32 rowNumber, FillRow &row, std::optional<QString> &reason);
    /// Remakes the columns of the clashing unique sets (and the person's columns with them).
    std::optional<QString> MakeAgain(const std::vector<int> &clashes, FillRow &row, RowContext &context, qint32 attempt);
    /// Sets the key's written columns from a parent row, or to NULL; a reason when it cannot.
    std::optional<QString> PickParent(int key, FillRow &row);
    /// The parent rows a one-per-parent key has not used yet, shuffled on first use.
    std::vector<qsizetype> &Unused(int key, const ParentPool &pool);
    /// Puts every ordered pair of the row in order, within what each column may hold; a reason
    /// when a pair can not be kept so.
    std::optional<QString> KeepOrder(FillRow &row) const;
    /// Adds the row's unique keys and feeds the pools of its table.
    void Keep(const FillRow &row);

    /// The next value after `value` in a column of `type`; the value itself when there is none.
    static FillValue Step(const FillValue &value, const FillType &type);
    /// The text with `n` put before its first "@" after the first character, else at its end.
    static QString Distinct(const QString &text, qint32 n);
    /// Compares two values of an ordered pair: numbers by value across kinds, date-times by
    /// instant; none for pairs that cannot be compared (text, bytes, guids, mixed kinds).
    static std::optional<std::strong_ordering> Compare(const FillValue &a, const FillValue &b);

private:
    struct Key;
    struct Unique;
    struct FedPool;
    /// The table's identity as `NextIdentity` walks it: the state's next value (its entry in
    /// the state), the step, whether the state marked it exhausted and the column type's bounds.
    struct IdentityCursor
    {
        int position = -1;
        qint64 *next = nullptr;
        qint64 step = 1;
        bool exhausted = false;
        core::Decimal min;
        core::Decimal max;
        std::optional<std::pair<qint64, qint64>> whole; ///< the bounds, when both are 64-bit integers
    };

    void Set(const Key &key, const ParentPool *pool, qsizetype tuple, FillRow &row) const;
    bool Passes(const Key &key, const ParentPool &pool, qsizetype tuple) const;
    const std::vector<qsizetype> &Passing(Key &key, const ParentPool &pool) const;
    void SetSelf(const Key &key, FillRow &row) const;
    std::optional<QString> NextIdentity(int position, FillRow &row);
    std::vector<int> Clashes(const FillRow &row);
    int Position(const QString &name) const;

    TableFill m_table;
    QString m_fullName; // the table's, made once: every row's identity looks it up
    FillState &m_state;
    QString m_language;
    core::DateTime m_reference;
    qint32 m_tableSeed = 0;
    std::vector<ColumnFill> m_columns;
    std::vector<ColumnForm> m_forms;
    std::vector<std::unique_ptr<ColumnMaker>> m_makers;
    std::vector<bool> m_person;
    std::unique_ptr<fakedata::Randomizer> m_keyRandom;
    bool m_sharedPerson = false;
    // The one person the rows share, drawn anew for each row and attempt: its data sets and
    // what they looked up are built once per table instead of once per row. Only the row being
    // made uses it.
    mutable std::unique_ptr<fakedata::Person> m_rowPerson;
    std::vector<Key> m_keys;
    std::vector<Unique> m_uniques;
    std::vector<FedPool> m_fedPools;
    std::vector<std::pair<int, int>> m_orders;
    std::vector<bool> m_orderStrict;
    std::vector<QString> m_orderNames;
    std::vector<std::pair<ColumnLimits, ColumnLimits>> m_orderLimits; ///< the lower's and the upper's
    std::vector<int> m_sequences; ///< positions of the "sequence" columns
    std::vector<QString> m_rowKeys;
    std::vector<FillValue> m_scratch;
    std::optional<IdentityCursor> m_identity;
    qint32 m_made = 0;
    QStringList m_notes;
};

} // namespace vintrell::engine

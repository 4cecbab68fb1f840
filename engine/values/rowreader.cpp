#include "engine/values/rowreader.h"

#include "core/error.h"
#include "core/invalidoperationerror.h"
#include "core/textutil.h"
#include "engine/plentorexception.h"
#include "engine/values/fillvalues.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace vintrell::engine {

// The rows made ahead: the making thread fills blocks and queues them in making order; `Read`
// walks one block at a time and hands it back to be filled again. Every member but `reading`
// and `next` (the reading thread's alone) is guarded by `mutex`.
struct RowReader::Ahead
{
    struct Block
    {
        std::vector<FillRow> rows = std::vector<FillRow>(size_t(BlockRows));
        int count = 0;
    };
    static constexpr int MostQueued = AheadRows / BlockRows;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Block>> made;
    std::vector<std::unique_ptr<Block>> spare;
    /// The making thread made its last block: the rows ended, the maker failed or it was stopped.
    bool ended = false;
    /// What failed the maker, to be thrown once the rows made before it were read.
    std::exception_ptr failure;
    /// Checked by the making thread between rows; set under `mutex`, so a wait can not miss it.
    std::atomic<bool> stop = false;
    std::unique_ptr<Block> reading;
    int next = 0;
    std::thread thread;

    void Make(RowMaker::RowSequence &rows);
    void Stop();
};

void RowReader::Ahead::Make(RowMaker::RowSequence &rows)
{
    bool more = true;
    while (more) {
        std::unique_ptr<Block> block;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return stop || int(made.size()) < MostQueued; });
            if (stop)
                break;
            if (!spare.empty()) {
                block = std::move(spare.back());
                spare.pop_back();
            }
        }
        std::exception_ptr failed;
        try {
            if (!block)
                block = std::make_unique<Block>();
            block->count = 0;
            while (block->count < BlockRows) {
                if (stop.load(std::memory_order_relaxed)) {
                    more = false;
                    break;
                }
                // Swapped with the block's old row, whose buffer the next row is made in.
                if (!rows.NextInto(block->rows[size_t(block->count)])) {
                    more = false;
                    break;
                }
                ++block->count;
            }
        } catch (...) {
            failed = std::current_exception();
            more = false;
        }
        {
            std::lock_guard lock(mutex);
            if (block)
                made.push_back(std::move(block));
            failure = failed;
            ended = !more;
        }
        changed.notify_all();
    }
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    changed.notify_all();
}

void RowReader::Ahead::Stop()
{
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

RowReader::RowReader(RowMaker &maker, Making making) : m_maker(maker), m_rows(maker.Rows())
{
    if (making == Making::Ahead) {
        m_ahead = std::make_unique<Ahead>();
        m_ahead->thread = std::thread([ahead = m_ahead.get(), rows = &m_rows] { ahead->Make(*rows); });
    }
}

RowReader::~RowReader()
{
    if (m_ahead)
        m_ahead->Stop();
}

bool RowReader::Read()
{
    m_current = nullptr;
    if (m_closed)
        return false;
    if (!m_ahead) {
        m_current = m_rows.Next();
        return m_current != nullptr;
    }
    Ahead &ahead = *m_ahead;
    if (ahead.reading && ++ahead.next < ahead.reading->count) {
        m_current = &ahead.reading->rows[size_t(ahead.next)];
        return true;
    }
    std::unique_lock lock(ahead.mutex);
    for (;;) {
        if (ahead.reading)
            ahead.spare.push_back(std::move(ahead.reading));
        if (ahead.made.empty() && !ahead.ended) {
            ahead.changed.notify_all();
            ahead.changed.wait(lock, [&ahead] { return !ahead.made.empty() || ahead.ended; });
        }
        if (ahead.made.empty())
            break;
        ahead.reading = std::move(ahead.made.front());
        ahead.made.pop_front();
        ahead.changed.notify_all();
        ahead.next = 0;
        if (ahead.reading->count > 0) {
            m_current = &ahead.reading->rows[0];
            return true;
        }
    }
    // Every made row was read: the thread is done with the maker, which its caller may now ask
    // for its count and notes.
    const std::exception_ptr failure = std::exchange(ahead.failure, nullptr);
    lock.unlock();
    if (ahead.thread.joinable())
        ahead.thread.join();
    if (failure)
        std::rethrow_exception(failure);
    return false;
}

int RowReader::FieldCount() const
{
    return int(m_maker.Columns().size());
}

const ColumnFill &RowReader::Column(int ordinal) const
{
    if (ordinal < 0 || ordinal >= FieldCount())
        throw core::ArgumentError(QStringLiteral("ordinal"),
                                  QStringLiteral("There is no column at position %1.").arg(ordinal));
    return m_maker.Columns()[size_t(ordinal)];
}

QString RowReader::GetName(int ordinal) const
{
    return Column(ordinal).Name();
}

int RowReader::GetOrdinal(const QString &name) const
{
    for (int i = 0; i < FieldCount(); ++i)
        if (core::EqualsOrdinalIgnoreCase(m_maker.Columns()[size_t(i)].Name(), name))
            return i;
    throw core::ArgumentError(name, QStringLiteral("There is no column named %1.").arg(name));
}

ValueKind RowReader::GetFieldType(int ordinal) const
{
    return FillValues::FieldKind(Column(ordinal).Type());
}

QString RowReader::GetDataTypeName(int ordinal) const
{
    return Column(ordinal).Type().Name();
}

const FillRow &RowReader::Current() const
{
    if (!m_current)
        throw core::InvalidOperationError(QStringLiteral("There is no row to read."));
    return *m_current;
}

tds::SqlValue RowReader::GetValue(int ordinal) const
{
    const ColumnFill &column = Column(ordinal);
    const FillValue &value = Current()[size_t(ordinal)];
    // A time column takes a time of day only; a span beyond one day is the column's value that
    // SQL Server would refuse, named like every other value that does not fit.
    if (const auto *span = std::get_if<core::TimeSpan>(&value))
        if (span->Ticks() < 0 || span->Ticks() >= core::TimeSpan::TicksPerDay)
            throw PlentorException(
                QStringLiteral("A value for column %1 is not a %2.").arg(column.Name(), column.Type().Name()));
    return FillValues::ToSql(value);
}

int RowReader::GetValues(std::span<tds::SqlValue> values) const
{
    const FillRow &row = Current();
    const int count = int(std::min(values.size(), row.size()));
    for (int i = 0; i < count; ++i)
        values[size_t(i)] = GetValue(i);
    return count;
}

bool RowReader::IsDBNull(int ordinal) const
{
    Column(ordinal);
    return isNull(Current()[size_t(ordinal)]);
}

void RowReader::Close()
{
    m_closed = true;
    m_current = nullptr;
    if (m_ahead)
        m_ahead->Stop();
}

} // namespace vintrell::engine

#include "engine/script/rowrelay.h"

#include <utility>

namespace vintrell::engine {

RowRelay::RowRelay(RowMaker::RowSequence rows, qsizetype batchRows)
    : m_batchRows(batchRows), m_batches(std::size_t(Ahead + 2))
{
    for (Batch &batch : m_batches)
        m_free.push_back(&batch);
    m_thread = std::thread([this, rows = std::move(rows)]() mutable { Make(std::move(rows)); });
}

RowRelay::~RowRelay()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop.store(true, std::memory_order_relaxed);
    }
    m_changed.notify_all();
    m_thread.join();
}

const RowRelay::Batch *RowRelay::Next()
{
    std::unique_lock lock(m_mutex);
    if (m_reading) {
        m_free.push_back(m_reading);
        m_reading = nullptr;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return !m_full.empty() || m_done; });
    if (!m_full.empty()) {
        m_reading = m_full.front();
        m_full.pop_front();
        m_changed.notify_all();
        return m_reading;
    }
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    return nullptr;
}

void RowRelay::Make(RowMaker::RowSequence rows)
{
    try {
        for (;;) {
            Batch *batch = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_free.empty() || m_stop; });
                if (m_stop)
                    break;
                batch = m_free.front();
                m_free.pop_front();
            }
            // Filled outside the lock: the reader never sees a batch before it is handed over.
            batch->count = 0;
            bool end = false;
            while (batch->count < m_batchRows && !m_stop.load(std::memory_order_relaxed)) {
                // Swapped in, not copied: the slot's old row, which the reader is done with,
                // becomes the buffer the next row is made in, so no text is shared between the
                // two threads and none is copied or counted twice.
                if (qsizetype(batch->rows.size()) <= batch->count)
                    batch->rows.emplace_back();
                if (!rows.NextInto(batch->rows[std::size_t(batch->count)])) {
                    end = true;
                    break;
                }
                ++batch->count;
            }
            const std::lock_guard lock(m_mutex);
            if (batch->count > 0)
                m_full.push_back(batch);
            else
                m_free.push_back(batch);
            if (end || m_stop)
                break;
            m_changed.notify_all();
        }
    } catch (...) {
        // The batch being filled when the making failed is dropped, as a row that failed was
        // never written before.
        const std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
}

} // namespace vintrell::engine

#pragma once

// The rows of one table made on a thread of their own while the script's thread spells and writes
// the rows made before them, so a script takes the longer of the making and the writing instead
// of their sum (the making is the longer: the writing thread mostly waits for rows). Only the making thread walks the
// row sequence, so every fake-data draw of the table comes from one thread, in the order a fill
// draws them, and the rows arrive in that order.

#include "engine/values/fillvalue.h"
#include "engine/values/rowmaker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vintrell::engine {

/// Hands the rows of one row sequence from the thread that makes them to the thread that reads
/// them, in batches of a fixed size, at most a few batches ahead. Its owner's thread reads; the
/// making thread lives no longer than the relay: it is stopped and joined by the destructor.
class RowRelay
{
public:
    /// A batch of consecutive rows, the last of a table possibly shorter.
    struct Batch
    {
        std::vector<FillRow> rows; // slots reused from batch to batch; only the first `count` hold rows
        qsizetype count = 0;
    };

    /// Starts making the rows of `rows` in batches of `batchRows`. The maker behind the sequence
    /// belongs to the relay's thread until the relay ends (`Next` gave null, or it is destroyed).
    RowRelay(RowMaker::RowSequence rows, qsizetype batchRows);
    /// Stops the making at its next row and waits for its thread.
    ~RowRelay();
    RowRelay(const RowRelay &) = delete;
    RowRelay &operator=(const RowRelay &) = delete;

    /// The next batch, which lives until the next call; null once every row was handed over.
    /// A failure of the making is thrown here, after the batches made before it.
    const Batch *Next();

private:
    void Make(RowMaker::RowSequence rows);

    // Batches being read or filled, plus this many waiting: enough to ride out the jitter of
    // either side, little enough that rows never pile up in memory.
    static constexpr int Ahead = 3;

    qsizetype m_batchRows;
    std::vector<Batch> m_batches;
    std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::deque<Batch *> m_free;
    std::deque<Batch *> m_full;
    Batch *m_reading = nullptr;
    bool m_done = false;
    std::atomic<bool> m_stop = false; // also read without the lock, once a row, to stop soon
    std::exception_ptr m_failure;
    std::thread m_thread; // last: started once every member above exists
};

} // namespace vintrell::engine

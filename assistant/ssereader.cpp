/*
 * Turns each request for one event into as many stream reads as that event needs. A step first
 * hands on an event left in `ready`; only when none is left does it read a piece, give it to the
 * parser and look again, so one piece may serve many steps and one event may take many pieces. The
 * end of the body and a failed read both set `ended`, which later steps see.
 */
#include "assistant/ssereader.h"

#include "assistant/assistantexception.h"
#include "assistant/sseparser.h"

#include <QtCore/QList>

namespace vintrell::assistant {

struct SseReader::State
{
    core::HttpStream stream;
    QString provider;
    SseParser parser;
    // Events read but not yet handed on, oldest first.
    QList<SseEvent> ready;
    qsizetype next = 0;
    bool ended = false;

    void end()
    {
        ended = true;
        stream.Close();
    }
};

SseReader::SseReader(core::HttpStream stream, QString provider)
    : m_state(std::make_shared<State>(State{std::move(stream), std::move(provider), {}, {}, 0, false}))
{
}

SseReader::~SseReader()
{
    Close();
}

void SseReader::Close()
{
    if (m_state)
        m_state->end();
}

QCoro::Task<std::optional<SseEvent>> SseReader::NextAsync(core::CancellationToken cancel)
{
    // The coroutine holds its own share of the state, so a step still waiting can outlive a reader
    // that is moved or dropped.
    return nextAsync(m_state, std::move(cancel));
}

QCoro::Task<std::optional<SseEvent>> SseReader::nextAsync(std::shared_ptr<State> state, core::CancellationToken cancel)
{
    if (!state)
        co_return std::nullopt;
    for (;;) {
        if (state->next < state->ready.size()) {
            std::optional<SseEvent> event = std::move(state->ready[state->next++]);
            if (state->next == state->ready.size()) {
                state->ready.clear();
                state->next = 0;
            }
            co_return event;
        }
        // Tested before `ended`, which an oversized event also sets; the other way round, the cut
        // answer would look like a complete one.
        if (state->parser.Overflowed())
            throw AssistantException(
                QStringLiteral("%1 sent an event larger than %2 MiB, so the answer was not read further.")
                    .arg(state->provider)
                    .arg(SseParser::EventLimit / (1024 * 1024)));
        if (state->ended)
            co_return std::nullopt;
        QByteArray piece;
        try {
            piece = co_await state->stream.ReadAsync(cancel);
        } catch (...) {
            // A failed read ends the sequence: later steps find nothing more.
            state->end();
            throw;
        }
        // An empty piece is the end of the body; `Finish` may still add a last event, which the
        // next turn hands on before it looks at `ended`.
        const bool fits = piece.isEmpty() ? state->parser.Finish(state->ready) : state->parser.Feed(piece, state->ready);
        // The events read before an oversized one are still handed on first.
        if (piece.isEmpty() || !fits)
            state->end();
    }
}

} // namespace vintrell::assistant

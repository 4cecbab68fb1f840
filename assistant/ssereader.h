#pragma once

#include "assistant/sseevent.h"
#include "core/cancellation.h"
#include "core/httpstream.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vintrell::assistant {

/// Reads a provider's answer body as server-sent events while it arrives: each event is handed
/// on as soon as its closing empty line is in. Owns the body's stream, which closes when the
/// body ends, a read fails, or the reader is closed or dropped. One consumer, one step at a
/// time; nothing is read between the steps the consumer asks for.
class SseReader
{
public:
    /// `provider` is the display name ("Anthropic", "OpenAI") its failures begin with.
    SseReader(core::HttpStream stream, QString provider);
    SseReader(SseReader &&) noexcept = default;
    SseReader &operator=(SseReader &&) noexcept = default;
    ~SseReader();

    /// The next event, or nothing once the body has ended. Failures of the stream (a broken
    /// connection, the time limit, the caller's cancellation) reach the consumer at the step
    /// where they happen, after every event read before them. An event larger than
    /// `SseParser::EventLimit` ends the read with an `AssistantException`.
    QCoro::Task<std::optional<SseEvent>> NextAsync(core::CancellationToken cancel);
    /// Stops reading and closes the stream; harmless when already closed.
    void Close();

private:
    struct State;
    static QCoro::Task<std::optional<SseEvent>> nextAsync(std::shared_ptr<State> state, core::CancellationToken cancel);
    std::shared_ptr<State> m_state;
};

} // namespace vintrell::assistant

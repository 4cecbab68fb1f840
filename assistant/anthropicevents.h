#pragma once

#include "assistant/sseevent.h"
#include "assistant/streamedanswer.h"

#include <QtCore/QString>

namespace vintrell::assistant {

/// The events of an Anthropic answer stream, read one at a time into the answer; no I/O.
class AnthropicEvents
{
public:
    /// Handles one event of the answer stream (no I/O); an "error" event throws the
    /// `AssistantException` with `key` masked, malformed data the JSON reader's failure.
    static StreamStep Step(StreamedAnswer &answer, const SseEvent &event, const QString &key);
};

} // namespace vintrell::assistant

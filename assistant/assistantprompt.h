#pragma once

#include "assistant/assistantrecords.h"

#include <QtCore/QString>

namespace vintrell::assistant {

/// The texts the assistant puts in front of a model.
class AssistantPrompt
{
public:
    /// The whole character budget of a context block (UTF-16 units), measured before carriage
    /// return and line feed pairs become line feeds.
    static constexpr qsizetype Budget = 32768;
    /// The most a later section reserves of the room of the sections before it.
    static constexpr qsizetype SectionReserve = 2048;

    /// The context block: "CONTEXT", the header lines, the sections that fit, the task and
    /// "END CONTEXT", lines ending with a line feed (none after the last). Every field and the
    /// task pass the secret scrubber before anything else. The header and task are written
    /// whole; the sections "Objects", "Differences", "Statistics", "Rules" and "Output" share
    /// the rest of the budget, each later one reserving up to `SectionReserve`, and a section
    /// that does not fit is cut at a line break with `TrimmedNotice()`, or left out when too
    /// little room is left for the notice. Never fails.
    static QString ContextBlock(const AssistantContext &context, const QString &task);

    /// The line that ends a cut section (135 characters).
    static QString TrimmedNotice();
};

} // namespace vintrell::assistant

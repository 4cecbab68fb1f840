#pragma once

#include "assistant/iassistantprovider.h"
#include "assistant/streamedanswer.h"
#include "core/cancellation.h"
#include "core/httpstream.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

namespace vintrell::assistant::detail {

/// Reads the events of an answer body one at a time, through `step`, awaiting `onChunk` for
/// each piece before the next read; the stream is closed however the read ends.
QCoro::Task<AssistantReply> ReadAnswerAsync(core::HttpStream stream, QString provider, StreamedAnswer answer,
                                            StreamStepper step, QString refusalReason, ChunkCallback onChunk,
                                            core::CancellationToken cancel);

} // namespace vintrell::assistant::detail

#pragma once

#include "assistant/iassistantprovider.h"
#include "assistant/sseevent.h"
#include "assistant/streamedanswer.h"
#include "core/cancellation.h"
#include "core/httpmessage.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace vintrell::assistant::detail {

/// A provider's handling of one event of its answer stream, with the key to mask in its failures.
using EventStep = StreamStep (*)(StreamedAnswer &answer, const SseEvent &event, const QString &key);

/// Sends an ask and reads its answer's events one at a time through `step`, awaiting `onChunk`
/// for each piece before the next read. The answer starts with `model`; `refusalReason` is the
/// stop reason that means the provider refused; `limit` bounds the whole exchange, the streamed
/// answer included. The stream is closed however the read ends.
QCoro::Task<AssistantReply> AskAsync(core::HttpRequest request, QString provider, QString key, QString model,
                                     EventStep step, QString refusalReason, ChunkCallback onChunk,
                                     std::chrono::milliseconds limit, core::CancellationToken cancel);

/// Sends a request for a model list and returns the whole body of its successful answer, within
/// `limit`; a body longer than `ProviderHttp::ModelListLimit` is an `AssistantException`.
QCoro::Task<QByteArray> FetchAsync(core::HttpRequest request, QString provider, QString key,
                                   std::chrono::milliseconds limit, core::CancellationToken cancel);

} // namespace vintrell::assistant::detail

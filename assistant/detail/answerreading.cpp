#include "assistant/detail/answerreading.h"

#include "assistant/assistantexception.h"
#include "assistant/providerhttp.h"
#include "assistant/ssereader.h"

#include <algorithm>

namespace vintrell::assistant::detail {

namespace {

const QString Fence = QStringLiteral("```");

// Whether the text ends inside a fenced code block, read by the same fence rules as the
// message's blocks, so the line saying the answer was cut is shown as prose.
bool endsInCode(const QString &text)
{
    bool inCode = false;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(start, end - start);
        if (end < text.size() && line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!inCode && line.size() > 2 && line.startsWith(Fence))
            inCode = true;
        else if (inCode && line.trimmed() == Fence)
            inCode = false;
        start = end + 1;
    }
    return inCode;
}

// The characters a reply has gathered: its text and everything of its calls.
qsizetype gathered(const StreamedAnswer &answer)
{
    qsizetype size = answer.text.size();
    for (const auto &[index, call] : answer.calls)
        size += call.id.size() + call.name.size() + call.input.size();
    return size;
}

// Ends a reply that went past a limit: the text shown so far, then the line that says why it
// stops there. Its calls are dropped, as their arguments may be incomplete and a reply that
// asks for that many is not run.
void cutShort(StreamedAnswer &answer, const QString &shown, const QString &why)
{
    QString text = shown;
    if (endsInCode(text))
        text += (text.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n")) + Fence;
    if (!text.isEmpty())
        text += QStringLiteral("\n\n");
    answer.text = text + why;
    answer.calls.clear();
}

} // namespace

QCoro::Task<AssistantReply> AskAsync(core::HttpRequest request, QString provider, QString key, QString model,
                                     EventStep step, QString refusalReason, ChunkCallback onChunk,
                                     std::chrono::milliseconds limit, core::CancellationToken cancel)
{
    core::HttpStream stream = co_await ProviderHttp::SendAsync(std::move(request), provider, key, limit, cancel);
    // The reader owns the stream from here on and closes it when it goes, on every way out.
    SseReader reader(std::move(stream), provider);
    StreamedAnswer answer(std::move(model));
    for (;;) {
        std::optional<SseEvent> event = co_await reader.NextAsync(cancel);
        if (!event)
            break;
        const qsizetype before = answer.text.size();
        StreamStep next = step(answer, *event, key);
        std::optional<QString> why;
        if (qsizetype(answer.calls.size()) > ProviderHttp::CallLimit) {
            why = QStringLiteral("(The answer was cut here: it asked for more than %1 actions at once, so none of "
                                 "them ran. Ask for less at a time.)")
                      .arg(ProviderHttp::CallLimit);
        } else if (gathered(answer) > ProviderHttp::ReplyLimit) {
            why = QStringLiteral("(The answer was cut here, as it was too long. Ask for less at a time.)");
        }
        if (why) {
            // What was shown stays: the text before this event, and of this piece what fits.
            QString shown = answer.text.left(before);
            qsizetype room = std::max<qsizetype>(0, ProviderHttp::ReplyLimit - before);
            if (room < next.piece.size() && room > 0 && next.piece.at(room - 1).isHighSurrogate())
                --room;
            const QString head = next.piece.left(std::min(room, next.piece.size()));
            shown += head;
            if (!head.isEmpty() && onChunk) {
                co_await onChunk(head);
                cancel.throwIfCancellationRequested();
            }
            cutShort(answer, shown, *why);
            break;
        }
        if (!next.piece.isEmpty() && onChunk) {
            co_await onChunk(next.piece);
            cancel.throwIfCancellationRequested();
        }
        if (next.done)
            break;
    }
    reader.Close();
    co_return answer.ToReply(refusalReason);
}

QCoro::Task<QByteArray> FetchAsync(core::HttpRequest request, QString provider, QString key,
                                   std::chrono::milliseconds limit, core::CancellationToken cancel)
{
    core::HttpStream stream = co_await ProviderHttp::SendAsync(std::move(request), provider, key, limit, cancel);
    QCoro::Task<BodyHead> reading = ProviderHttp::ReadHeadAsync(std::move(stream), ProviderHttp::ModelListLimit, cancel);
    BodyHead head = co_await reading;
    if (head.cut)
        throw AssistantException(provider + QStringLiteral(" sent a model list longer than %1 MB, so it was not read. "
                                                           "Check the endpoint in the settings.")
                                                .arg(ProviderHttp::ModelListLimit / (1024 * 1024)));
    co_return std::move(head.bytes);
}

} // namespace vintrell::assistant::detail

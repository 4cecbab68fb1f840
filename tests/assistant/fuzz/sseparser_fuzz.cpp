// Fuzz target for the server-sent event parser: the input is one response body, and its first
// bytes say how the body is cut into pieces, so a UTF-8 sequence, a byte-order mark, a CR LF
// pair or a field name may be split anywhere.
//
// Input layout: byte 0 holds n (0..7) in its low bits, and its bit 3 turns on the providers'
// mode; the next n bytes are piece sizes (a zero
// stands for 256), used in turn until the body is fed; with n = 0 the body comes in one piece.
// Everything after them is the body.
//
// However the body is cut, the events must be the same as when it comes whole, and no event
// may hold more than the parser's limit. A difference, a crash or a sanitizer report is a fault.
//
// In the providers' mode the events then go through both providers' step functions, as an answer
// stream would. Bad data may end a step only with the JSON reader's failure or the provider's
// stopped-answer sentence; any other exception escapes and is reported as a fault.

#include "assistant/anthropicevents.h"
#include "assistant/assistantexception.h"
#include "assistant/openaievents.h"
#include "assistant/providerhttp.h"
#include "assistant/sseparser.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace vintrell::assistant;

// The stopped-answer sentence uses the transport's error detail, whose source brings the whole
// network stack with it; the transport's own tests cover it. Here the detail is the data as sent.
QString ProviderHttp::ErrorMessage(const QString &body, const QString &)
{
    return body;
}

namespace {

template<class Step>
void feed(const QList<SseEvent> &events, Step step)
{
    StreamedAnswer answer(QStringLiteral("model"));
    try {
        for (const SseEvent &event : events) {
            if (step(answer, event, QStringLiteral("key")).done)
                break;
        }
    } catch (const nlohmann::ordered_json::exception &) {
        return;
    } catch (const AssistantException &) {
        return;
    }
    const AssistantReply reply = answer.ToReply(u"refusal");
    if (reply.NeedsActions() != !answer.calls.empty())
        std::abort();
}

struct Outcome
{
    QList<SseEvent> events;
    bool fits = true;
};

Outcome parse(QByteArrayView body, const std::vector<qsizetype> &pieces)
{
    SseParser parser;
    Outcome outcome;
    qsizetype fed = 0;
    size_t next = 0;
    while (fed < body.size()) {
        const qsizetype size = pieces.empty() ? body.size() : std::min(pieces[next++ % pieces.size()], body.size() - fed);
        parser.Feed(body.sliced(fed, size), outcome.events);
        fed += size;
    }
    outcome.fits = parser.Finish(outcome.events);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t sizeCount = std::min<size_t>(data[0] & 7, size - 1);
    std::vector<qsizetype> pieces;
    for (size_t i = 0; i < sizeCount; ++i)
        pieces.push_back(data[1 + i] == 0 ? 256 : data[1 + i]);
    const QByteArrayView body(reinterpret_cast<const char *>(data) + 1 + sizeCount, qsizetype(size - 1 - sizeCount));

    const Outcome whole = parse(body, {});
    const Outcome cut = parse(body, pieces);
    if (whole.fits != cut.fits || whole.events != cut.events)
        std::abort();
    for (const SseEvent &event : cut.events) {
        if (event.Data().size() > SseParser::EventLimit)
            std::abort();
    }
    if (data[0] & 8) {
        feed(cut.events, &AnthropicEvents::Step);
        feed(cut.events, &OpenAIEvents::Step);
    }
    return 0;
}

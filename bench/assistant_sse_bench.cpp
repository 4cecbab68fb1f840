// Server-sent event throughput: the push parser over three stream shapes fed in 1 KB and 64 KB
// pieces, beside a bare split of the same bytes at line ends, and one answer read end to end
// from the in-process HTTPS server on loopback. A program, never a test; figures come from a
// Release build without sanitizers.
//
// Usage: assistant_sse_bench [milliseconds per figure, default 700]

#include "assistant/providerhttp.h"
#include "assistant/sseparser.h"
#include "assistant/ssereader.h"
#include "tests/core/support/httpsserver.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace vintrell;
using namespace vintrell::assistant;
using namespace vintrell::testing;

namespace {

// 102400 bytes, which makes 25600 deltas of 4 bytes in either provider's shape.
constexpr qsizetype AnswerBytes = 100 * 1024;

// Four characters picked by position, so every run gets the same text: 0 gives "adgj" and 1 gives
// "hknq". The remainder by 27 keeps the index within the 26 letters and the space, and none of
// these needs escaping inside a JSON string.
QByteArray text4(qsizetype i)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz ";
    QByteArray t(4, ' ');
    for (int k = 0; k < 4; ++k)
        t[k] = letters[(i * 7 + k * 3) % 27];
    return t;
}

// An Anthropic Messages stream whose answer is `AnswerBytes` of text in 4-byte deltas.
QByteArray anthropicStream()
{
    QByteArray s = "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_01\",\"type\":\"message\","
                   "\"role\":\"assistant\",\"model\":\"model-x\",\"content\":[],\"usage\":{\"input_tokens\":812,\"output_tokens\":1}}}\n\n"
                   "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n";
    for (qsizetype i = 0; i < AnswerBytes / 4; ++i)
        s += "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\""
            + text4(i) + "\"}}\n\n";
    // With the two opening events and these three, the stream holds 25605 events.
    s += "event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":0}\n\n"
         "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_tokens\":25600}}\n\n"
         "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
    return s;
}

// An OpenAI Chat Completions stream of the same answer.
QByteArray openAiStream()
{
    QByteArray s;
    for (qsizetype i = 0; i < AnswerBytes / 4; ++i)
        s += "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"created\":1700000000,\"model\":\"model-x\","
             "\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + text4(i) + "\"},\"finish_reason\":null}]}\n\n";
    // These two bring the stream to 25602 events. `[DONE]` is not JSON, but to the parser it is
    // event data like the rest.
    s += "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"
         "data: [DONE]\n\n";
    return s;
}

// One event of 4 MB of data lines.
QByteArray bigEvent()
{
    QByteArray s;
    // Each line is 79 bytes, so the loop below stops after 53093 of them, and the one empty line
    // at the end makes them a single event. Its data comes to about 3.9 million characters, below
    // the 8388608 of `SseParser::EventLimit`, so the parser reads it to the end.
    const QByteArray line = "data: " + QByteArray(72, 'q') + "\n";
    while (s.size() < 4 * 1024 * 1024)
        s += line;
    return s + "\n";
}

// Runs `once` until `budgetMs` have passed (at least three times) and returns MB/s over `bytes`.
template<typename F>
double throughput(qsizetype bytes, int budgetMs, F once)
{
    QElapsedTimer clock;
    qint64 runs = 0;
    once(); // warm-up
    clock.start();
    // The clock is read only between runs, so the last run may pass the budget; the result divides
    // by the time really taken.
    do {
        once();
        ++runs;
    } while (clock.elapsed() < budgetMs || runs < 3);
    // Decimal megabytes: 4,000,000 bytes run 500 times in one second give 2000.
    return double(bytes) * double(runs) / (double(clock.nsecsElapsed()) / 1e9) / 1e6;
}

// Parses the whole body in pieces of `piece` bytes and returns how many events came out. `piece`
// must be above 0, or the loop would not advance.
qsizetype parse(const QByteArray &body, qsizetype piece)
{
    SseParser parser;
    QList<SseEvent> events;
    qsizetype count = 0;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        // The last piece is cut to what is left, since `sliced` must stay inside the view: 2500
        // bytes in pieces of 1024 go in as 1024, 1024 and 452.
        parser.Feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)), events);
        count += events.size();
        // `Feed` appends, so without this the events of earlier pieces would be counted again.
        events.clear();
    }
    parser.Finish(events);
    return count + events.size();
}

// The least a reader of lines must do: find each line end in the pieces, keeping a partial line.
qsizetype bareSplit(const QByteArray &body, qsizetype piece)
{
    QByteArray partial;
    qsizetype lines = 0;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        const char *p = body.constData() + at;
        const char *end = p + std::min(piece, body.size() - at);
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) {
                partial.append(p, end - p);
                break;
            }
            partial.clear();
            ++lines;
            p = nl + 1;
        }
    }
    // Text left without a line end counts as one more line: "ab\ncd" gives 2.
    return lines + (partial.isEmpty() ? 0 : 1);
}

struct EndToEnd
{
    double medianMs;
    qsizetype events;
};

// Fetches the body `rounds` times from one server; `rounds` must be at least 1, as the median is
// read from the list of times.
EndToEnd endToEnd(const QByteArray &body, int rounds)
{
    FakeHttpsServer server;
    // Holds `body` by reference, which works because the server does not outlive this call.
    server.handler = [&](const FakeRequest &) {
        FakeResponse response;
        response.headers = {{"Content-Type", "text/event-stream"}};
        response.framing = FakeFraming::Chunked;
        for (qsizetype at = 0; at < body.size(); at += 16 * 1024)
            response.pieces.append({body.mid(at, 16 * 1024), 0, {}});
        return response;
    };
    std::vector<double> times;
    qsizetype events = 0;
    for (int round = 0; round < rounds; ++round) {
        QUrl address = server.Base();
        address.setPath(QStringLiteral("/v1/messages"));
        core::HttpRequest request = core::HttpRequest::WithCredential("POST", address);
        request.request.setSslConfiguration(TestPki::Instance().Trusting());
        ProviderHttp::Json([](nlohmann::ordered_json &b) { b["stream"] = true; }).SetOn(request);
        // The request is built before the clock starts, so a time covers sending it, waiting for
        // the answer and reading every event.
        QElapsedTimer clock;
        clock.start();
        SseReader reader(AwaitFor(ProviderHttp::SendAsync(request, QStringLiteral("Anthropic"), {}, {}), 30000),
                         QStringLiteral("Anthropic"));
        // Reset in each round, so the count returned is that of the last round and not a sum.
        events = 0;
        for (;;) {
            const std::optional<SseEvent> event = AwaitFor(reader.NextAsync({}), 30000);
            if (!event)
                break;
            ++events;
        }
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 21 rounds this is index 10 of the sorted times, with ten on either side; an even number
    // of rounds would give the upper of the middle two.
    return {times[times.size() / 2], events};
}

} // namespace

int main(int argc, char **argv)
{
    EnsureApp();
    // An argument that is not a number gives 0, and each figure then rests on the three runs
    // `throughput` makes at least.
    const int budget = argc > 1 ? std::atoi(argv[1]) : 700;
    // The bodies are built once, before the first figure, so building them is not in the timings.
    const struct
    {
        const char *name;
        QByteArray body;
    } shapes[] = {{"Anthropic, 100 KB answer in 4-byte deltas", anthropicStream()},
                  {"OpenAI, 100 KB answer in 4-byte deltas", openAiStream()},
                  {"one event of 4 MB of data lines", bigEvent()}};

    std::printf("%-44s %7s %9s %12s %12s %7s\n", "stream", "piece", "bytes", "parser MB/s", "split MB/s", "ratio");
    for (const auto &shape : shapes) {
        for (const qsizetype piece : {qsizetype(1024), qsizetype(64 * 1024)}) {
            const double parser = throughput(shape.body.size(), budget, [&] { parse(shape.body, piece); });
            const double split = throughput(shape.body.size(), budget, [&] { bareSplit(shape.body, piece); });
            // The ratio says how many times faster the bare split is: 2000 MB/s against 400 prints
            // as 5.0x.
            std::printf("%-44s %6lldK %9lld %12.1f %12.1f %6.1fx\n", shape.name, (long long)(piece / 1024),
                        (long long)shape.body.size(), parser, split, split / parser);
        }
    }
    const QByteArray answer = anthropicStream();
    const EndToEnd e2e = endToEnd(answer, 21);
    // The rate counts the bytes of the event stream alone, without what HTTP and TLS add:
    // 4,000,000 bytes in 40 ms would print as 100.0 MB/s.
    std::printf("\nend to end over HTTPS on loopback (Anthropic shape, %lld bytes, %lld events): median %.1f ms, %.1f MB/s\n",
                (long long)answer.size(), (long long)e2e.events, e2e.medianMs, double(answer.size()) / (e2e.medianMs / 1e3) / 1e6);
    return 0;
}

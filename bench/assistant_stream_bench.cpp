// A long streamed answer, at two depths, for an answer of prose only and one with fenced code
// blocks, each 400 KB, in 40-character pieces:
//  - the message alone: the conversation's answer message and its blocks, fed the pieces as the
//    conversation feeds them; the thread's CPU time per piece over the kilobyte that ends 1 KB
//    and 400 KB into the answer;
//  - on screen: the same answer streamed by the in-process HTTPS fake through the real Anthropic
//    provider, service and conversation view model into the assistant panel, rendered offscreen
//    with the software renderer, as fast as the fake sends; the UI thread's busy time per piece
//    over the same kilobytes, and the time from the fake's last byte to the first frame that
//    shows the final text.
// Three rounds by default, the inputs interleaved within each round; prints each run and the
// median with the range. A program, never a test; figures come from a Release build without
// sanitizers.
//
// Usage: assistant_stream_bench [rounds]

#include "app/assistant/assistantviewmodel.h"
#include "app/assistant/assistantviews.h"
#include "assistant/assistantsecrets.h"
#include "assistant/assistantservice.h"
#include "assistant/assistantsettingsstore.h"
#include "desktop/look.h"
#include "tests/app/assistant/anthropicscript.h"
#include "tests/core/support/memorysecretstore.h"
#include "tests/core/support/httpsserver.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QSslConfiguration>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;
using namespace vintrell::assistant;
using vintrell::app::AssistantMessageViewModel;
namespace script = vintrell::testing::anthropic;

namespace {

constexpr qsizetype AnswerBytes = 400 * 1024;
constexpr qsizetype PieceBytes = 40;
const std::vector<qsizetype> Marks{1 * 1024, 400 * 1024};

enum class Kind { Prose, Fenced };

const char *name(Kind kind)
{
    return kind == Kind::Prose ? "prose" : "fenced";
}

// Prose paragraphs with inline code; with fences, a fenced code block after every third one.
QByteArray answerText(Kind kind)
{
    QByteArray text;
    int paragraph = 0;
    while (text.size() < AnswerBytes) {
        ++paragraph;
        text += "The table `dbo.Orders` takes its customer from `dbo.Customer`, so the fill adds customers first; "
                "paragraph " + QByteArray::number(paragraph) + " says what the plan does with rows, keys and "
                "the `NULL` share of each column, and why the seed keeps the values the same.\n\n";
        if (kind == Kind::Fenced && paragraph % 3 == 0)
            text += "```sql\nSELECT c.CustomerId, COUNT(*) AS Orders\nFROM dbo.Customer AS c\n"
                    "JOIN dbo.Orders AS o ON o.CustomerId = c.CustomerId\nGROUP BY c.CustomerId;\n```\n\n";
    }
    text.truncate(AnswerBytes);
    return text;
}

// The UI thread's own CPU time (everything it does: the fake's and the client's TLS, the events,
// the view model, bindings, layout and the software renderer), beside the wall clock.
class BusyClock
{
public:
    BusyClock() { m_clock.start(); }
    qint64 Busy() const
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    qint64 Now() const { return m_clock.nsecsElapsed(); }

private:
    QElapsedTimer m_clock;
};

// Runs the event loop until `done` holds, checked every 5 ms, or `ms` passed: the thread blocks
// in the dispatcher meanwhile, so its idle time is real idle time.
template <typename Done>
bool runUntil(Done done, int ms)
{
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > ms)
            loop.quit();
    });
    check.start(5);
    if (!done())
        loop.exec();
    return done();
}

struct Result
{
    std::vector<double> perPieceUs; // one per mark
    std::vector<double> wallPerPieceUs;
    double lastByteToFrameMs = 0;
};

class Bench
{
public:
    Bench()
    {
        QSslConfiguration::setDefaultConfiguration(testing::TestPki::Instance().Trusting());
        app::AssistantViews::Register();
        desktop::Look::PrepareApplication();
        desktop::Look::PrepareEngine(m_engine);
        AssistantSettingsStore(m_dir.filePath(QStringLiteral("assistant.json")))
            .Save(AssistantSettings(AssistantProvider::Anthropic, m_server.Base().toString(), QStringLiteral("claude-test")));
        m_keys->secrets[AssistantSecrets::Key(AssistantProvider::Anthropic)] = QStringLiteral("sk-bench");
        m_service = std::make_shared<AssistantService>(AssistantSettingsStore(m_dir.filePath(QStringLiteral("assistant.json"))),
                                                       AssistantSecrets(m_keys));
    }

    std::unique_ptr<app::AssistantViewModel> Model()
    {
        return std::make_unique<app::AssistantViewModel>(
            m_service, [] { return AssistantContext(QStringLiteral("Vintrell SQL Plentor"), {}, {}, {}, {}, {}, {}, {}); },
            app::AssistantViewModel::Copier([](const QString &) {}), std::nullopt);
    }

    std::unique_ptr<QQuickWindow> Window(QObject *assistant)
    {
        QQmlComponent component(&m_engine);
        component.setData(QByteArrayLiteral("import QtQuick\nimport Vintrell.Desktop\n"
                                            "AppWindow { property alias assistant: panel.assistant; width: 520; height: 900\n"
                                            "  AssistantPanel { id: panel; anchors.fill: parent } }\n"),
                          QUrl(QStringLiteral("qrc:/Views/assistant/BenchHost.qml")));
        auto *window = qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("assistant"), QVariant::fromValue(assistant)}}));
        if (!window) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        window->show();
        if (!QTest::qWaitForWindowExposed(window, 5000))
            std::fprintf(stderr, "the window never showed\n");
        return std::unique_ptr<QQuickWindow>(window);
    }

    // The message alone, fed the answer piece by piece as the conversation feeds it.
    Result Message(Kind kind)
    {
        const QString answer = QString::fromUtf8(answerText(kind));
        AssistantMessageViewModel message(false, QString());
        BusyClock clock;
        Result result;
        std::size_t mark = 0;
        qint64 markBusy = 0;
        qsizetype markPieces = 0;
        qsizetype pieces = 0;
        for (qsizetype at = 0; at < answer.size(); at += PieceBytes) {
            if (mark < Marks.size() && at >= Marks[mark] - 1024 && markPieces == 0) {
                markBusy = clock.Busy();
                markPieces = pieces;
            }
            message.AppendText(QStringView(answer).mid(at, PieceBytes));
            ++pieces;
            if (mark < Marks.size() && at + PieceBytes >= Marks[mark]) {
                result.perPieceUs.push_back(double(clock.Busy() - markBusy) / 1000.0 / double(pieces - markPieces));
                ++mark;
                markPieces = 0;
            }
        }
        if (message.text() != answer)
            std::fprintf(stderr, "the message did not take the answer whole\n");
        return result;
    }

    // Streams the answer in 40-byte pieces as fast as the fake sends, into the panel on screen.
    Result Stream(Kind kind)
    {
        const int delayMs = 0;
        const QByteArray answer = answerText(kind);
        auto last = std::make_shared<testing::FakeGate>();
        QList<testing::FakePiece> pieces{testing::FakePiece{script::Start(), 0, nullptr}};
        for (qsizetype at = 0; at < answer.size(); at += PieceBytes) {
            const bool final = at + PieceBytes >= answer.size();
            pieces.append(testing::FakePiece{script::Text(answer.mid(at, PieceBytes).toStdString())
                                                 + (final ? script::Stop("end_turn") : QByteArray()),
                                             delayMs, final ? last : nullptr});
        }
        m_server.handler = [pieces](const testing::FakeRequest &) { return script::Stream(pieces); };

        // What the run before left to delete goes first, outside the measured pieces.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto model = Model();
        std::unique_ptr<QQuickWindow> window = Window(model.get());
        runUntil([] { return false; }, 300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BusyClock clock;
        Result result;
        qint64 markBusy = 0;
        qint64 markWall = 0;
        qsizetype markPieces = 0;
        qsizetype pieceCount = 0;
        std::size_t mark = 0;
        qint64 lastByteAt = 0;
        qint64 finalTextAt = -1;
        qint64 shownAt = -1;
        AssistantMessageViewModel *shown = nullptr;

        QObject::connect(&model->Messages(), &QAbstractItemModel::rowsInserted, window.get(), [&](const QModelIndex &, int first, int) {
            AssistantMessageViewModel *message = model->Messages().At(first);
            if (!message->isAnswer())
                return;
            shown = message;
            QObject::connect(message, &AssistantMessageViewModel::textChanged, window.get(), [&, message] {
                const qsizetype length = message->text().size();
                ++pieceCount;
                // The window of pieces that ends at each mark: the 1 KB before it.
                if (mark < Marks.size() && length >= Marks[mark] - 1024 && markPieces == 0) {
                    markBusy = clock.Busy();
                    markWall = clock.Now();
                    markPieces = pieceCount;
                }
                if (mark < Marks.size() && length >= Marks[mark] - PieceBytes) {
                    const double pieces = double(std::max<qsizetype>(1, pieceCount - markPieces));
                    result.perPieceUs.push_back(double(clock.Busy() - markBusy) / 1000.0 / pieces);
                    result.wallPerPieceUs.push_back(double(clock.Now() - markWall) / 1000.0 / pieces);
                    ++mark;
                    markPieces = 0;
                }
                if (length == answer.size() - (answer.size() % PieceBytes == 0 ? PieceBytes : answer.size() % PieceBytes) && !last->IsOpen()) {
                    lastByteAt = clock.Now();
                    last->Open();
                }
                if (length == answer.size() && finalTextAt < 0)
                    finalTextAt = clock.Now();
            });
        });
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] {
            if (finalTextAt >= 0 && shownAt < 0)
                shownAt = clock.Now();
        });

        model->setInput(QStringLiteral("Explain the plan."));
        model->sendCommand()->execute();
        if (!runUntil([&] { return !model->isBusy() && shownAt >= 0; }, 900000))
            std::fprintf(stderr, "the answer never finished on screen\n");
        if (!shown || shown->text().size() != answer.size())
            std::fprintf(stderr, "the answer did not arrive whole (%s)\n", qPrintable(model->Error().value_or(QString())));
        result.lastByteToFrameMs = double(shownAt - lastByteAt) / 1e6;
        return result;
    }

private:
    QQmlEngine m_engine;
    QTemporaryDir m_dir;
    testing::FakeHttpsServer m_server;
    std::shared_ptr<testing::MemorySecretStore> m_keys = std::make_shared<testing::MemorySecretStore>();
    std::shared_ptr<AssistantService> m_service;
};

} // namespace

namespace {

struct Spread
{
    double median;
    double low;
    double high;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    Bench bench;

    // figures[measure][kind][mark]: one value per round.
    std::vector<double> figures[3][2][2];
    for (int round = 1; round <= rounds; ++round) {
        for (const Kind kind : {Kind::Prose, Kind::Fenced}) {
            const Result result = bench.Message(kind);
            std::printf("run %d  message    %-6s:", round, name(kind));
            for (std::size_t i = 0; i < result.perPieceUs.size(); ++i) {
                std::printf("  %lld KB %.2f us/piece", static_cast<long long>(Marks[i] / 1024), result.perPieceUs[i]);
                figures[0][int(kind)][i].push_back(result.perPieceUs[i]);
            }
            std::printf("\n");
        }
        for (const Kind kind : {Kind::Prose, Kind::Fenced}) {
            const Result result = bench.Stream(kind);
            std::printf("run %d  on screen  %-6s:", round, name(kind));
            for (std::size_t i = 0; i < result.perPieceUs.size(); ++i) {
                std::printf("  %lld KB %.1f us/piece (wall %.1f)", static_cast<long long>(Marks[i] / 1024),
                            result.perPieceUs[i], result.wallPerPieceUs[i]);
                figures[1][int(kind)][i].push_back(result.perPieceUs[i]);
            }
            std::printf("  | last byte to frame %.1f ms\n", result.lastByteToFrameMs);
            figures[2][int(kind)][0].push_back(result.lastByteToFrameMs);
        }
        std::fflush(stdout);
    }

    std::printf("\nmedian [range] of %d runs\n", rounds);
    const char *measures[] = {"message, us/piece", "on screen, us/piece"};
    for (int measure = 0; measure < 2; ++measure) {
        for (const Kind kind : {Kind::Prose, Kind::Fenced}) {
            std::printf("%-20s %-6s:", measures[measure], name(kind));
            for (std::size_t i = 0; i < Marks.size(); ++i) {
                const Spread s = spread(figures[measure][int(kind)][i]);
                std::printf("  %lld KB %.2f [%.2f-%.2f]", static_cast<long long>(Marks[i] / 1024), s.median, s.low, s.high);
            }
            const Spread first = spread(figures[measure][int(kind)][0]);
            const Spread last = spread(figures[measure][int(kind)][1]);
            std::printf("  | 400 KB / 1 KB %.2f\n", last.median / first.median);
        }
    }
    for (const Kind kind : {Kind::Prose, Kind::Fenced}) {
        const Spread s = spread(figures[2][int(kind)][0]);
        std::printf("last byte to frame   %-6s: %.1f ms [%.1f-%.1f]\n", name(kind), s.median, s.low, s.high);
    }
    return 0;
}

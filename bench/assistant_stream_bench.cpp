// A long streamed answer on screen: a 100 KB answer of prose with inline code and fenced code
// blocks, streamed by the in-process HTTPS fake through the real Anthropic provider, service and
// conversation view model into the assistant panel, rendered offscreen with the software
// renderer. Measures the UI thread's busy time per 40-byte piece around 1, 10, 50 and 100 KB into
// the answer, at 200 pieces a second and as fast as the fake sends, and the time from the fake's
// last byte to the first frame that shows the final text; beside them, in the same run, the whole
// answer set at once and drawn in one frame. A program, never a test; figures come from a
// Release build without sanitizers.
//
// Usage: assistant_stream_bench

#include "app/assistant/assistantviewmodel.h"
#include "app/assistant/assistantviews.h"
#include "assistant/assistantsecrets.h"
#include "assistant/assistantservice.h"
#include "assistant/assistantsettingsstore.h"
#include "desktop/look.h"
#include "tests/app/assistant/anthropicscript.h"
#include "tests/core/support/fakeentra.h"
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

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;
using namespace vintrell::assistant;
namespace script = vintrell::testing::anthropic;

namespace {

constexpr qsizetype AnswerBytes = 100 * 1024;
constexpr qsizetype PieceBytes = 40;
const std::vector<qsizetype> Marks{1 * 1024, 10 * 1024, 50 * 1024, 100 * 1024};

// Prose paragraphs with inline code, and a fenced code block after every third paragraph.
QByteArray answerText()
{
    QByteArray text;
    int paragraph = 0;
    while (text.size() < AnswerBytes) {
        ++paragraph;
        text += "The table `dbo.Orders` takes its customer from `dbo.Customer`, so the fill adds customers first; "
                "paragraph " + QByteArray::number(paragraph) + " says what the plan does with rows, keys and "
                "the `NULL` share of each column, and why the seed keeps the values the same.\n\n";
        if (paragraph % 3 == 0)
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

    // Streams the answer in 40-byte pieces, `delayMs` apart (0: as fast as the fake sends).
    Result Stream(int delayMs)
    {
        const QByteArray answer = answerText();
        auto last = std::make_shared<testing::FakeGate>();
        QList<testing::FakePiece> pieces{testing::FakePiece{script::Start(), 0, nullptr}};
        for (qsizetype at = 0; at < answer.size(); at += PieceBytes) {
            const bool final = at + PieceBytes >= answer.size();
            pieces.append(testing::FakePiece{script::Text(answer.mid(at, PieceBytes).toStdString())
                                                 + (final ? script::Stop("end_turn") : QByteArray()),
                                             delayMs, final ? last : nullptr});
        }
        m_server.handler = [pieces](const testing::FakeRequest &) { return script::Stream(pieces); };

        auto model = Model();
        std::unique_ptr<QQuickWindow> window = Window(model.get());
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
            if (!message->IsAnswer())
                return;
            shown = message;
            QObject::connect(message, &AssistantMessageViewModel::textChanged, window.get(), [&, message] {
                const qsizetype length = message->Text().size();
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

        model->SetInput(QStringLiteral("Explain the plan."));
        model->SendCommand()->execute();
        if (!runUntil([&] { return !model->IsBusy() && shownAt >= 0; }, 120000))
            std::fprintf(stderr, "the answer never finished on screen\n");
        if (!shown || shown->Text().size() != answer.size())
            std::fprintf(stderr, "the answer did not arrive whole (%s)\n", qPrintable(model->Error().value_or(QString())));
        result.lastByteToFrameMs = double(shownAt - lastByteAt) / 1e6;
        return result;
    }

    // The whole answer set at once into a fresh answer and drawn in one frame.
    double Whole()
    {
        const QString answer = QString::fromUtf8(answerText());
        auto model = Model();
        std::unique_ptr<QQuickWindow> window = Window(model.get());
        BusyClock clock;
        qint64 shownAt = -1;
        auto *message = new AssistantMessageViewModel(false, QString(), model.get());
        model->Messages().Append(message);
        runUntil([] { return false; }, 200);
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] {
            if (shownAt < 0)
                shownAt = clock.Now();
        });
        const qint64 start = clock.Now();
        message->SetText(answer);
        window->update();
        if (!runUntil([&] { return shownAt >= 0; }, 60000))
            std::fprintf(stderr, "the whole answer never showed\n");
        const double ms = double(shownAt - start) / 1e6;
        model->Messages().TakeAll();
        return ms;
    }

private:
    QQmlEngine m_engine;
    QTemporaryDir m_dir;
    testing::FakeHttpsServer m_server;
    std::shared_ptr<testing::MemorySecretStore> m_keys = std::make_shared<testing::MemorySecretStore>();
    std::shared_ptr<AssistantService> m_service;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    Bench bench;

    const double whole = bench.Whole();
    for (const int delay : {5, 0}) {
        const Result result = bench.Stream(delay);
        std::printf("%s:", delay ? "200 pieces/s" : "as fast as sent");
        for (std::size_t i = 0; i < result.perPieceUs.size(); ++i)
            std::printf("  %lld KB %.1f us/piece (wall %.1f)", static_cast<long long>(Marks[i] / 1024), result.perPieceUs[i],
                        result.wallPerPieceUs[i]);
        std::printf("  | last byte to frame %.1f ms\n", result.lastByteToFrameMs);
    }
    std::printf("whole answer at once, set and drawn in one frame: %.1f ms\n", whole);
    return 0;
}

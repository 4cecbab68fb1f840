// The conversation with the assistant, end to end: the real service and Anthropic provider
// against the HTTPS fake, which scripts each pass and records each request, with actions of the
// test's own that count what they changed.

#include "app/assistant/assistantviewmodel.h"

#include "assistant/assistantexception.h"
#include "assistant/assistantsecrets.h"
#include "assistant/assistantsettingsstore.h"
#include "core/secretstore.h"
#include "tests/core/support/httpsserver.h"
#include "tests/app/assistant/anthropicscript.h"
#include "tests/core/support/memorysecretstore.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslConfiguration>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>

using namespace vintrell;
using namespace vintrell::app;
using namespace vintrell::assistant;
using vintrell::testing::FakeGate;
using vintrell::testing::FakeHttpsServer;
using vintrell::testing::FakePiece;
using vintrell::testing::FakeRequest;
using vintrell::testing::FakeResponse;
using Json = nlohmann::json;
using namespace vintrell::testing::anthropic;

namespace {

// Milliseconds that a wait may take at most. The waits below return as soon as their condition
// holds, so only a failing test spends the full ten seconds.
constexpr int Wait = 10000;

// Reads the literal as UTF-8. Even u("") gives a string that is empty but not null, which matters
// below, where a null QString in a data row stands for "no note".
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// What the test's actions did to the "fill".
struct Board
{
    // A running sum and not a count: one "apply" with the value 5 takes it from 0 to 5.
    int applied = 0;
    int bumps = 0;
    // The names in the order in which the actions started, those that then threw included.
    QStringList runs;
};

// Both parameters are taken by value so that the coroutine frame owns them. The shared board
// therefore stays alive for as long as an action does, whatever the fixture does meanwhile.
QCoro::Task<QString> runTestAction(std::shared_ptr<Board> board, AssistantCall call)
{
    // Noted before the arguments are parsed or anything can throw. A name that is absent from this
    // list was never handed to the runner at all.
    board->runs.append(call.Name());
    const Json arguments = Json::parse(call.Arguments().toStdString());
    if (call.Name() == u"note")
        co_return u("noted ") + QString::fromStdString(arguments.value("text", std::string()));
    // Adds to the total and reports the new total, so a second run of the same call would show
    // both in the board and in the result text.
    if (call.Name() == u"apply") {
        board->applied += arguments.value("value", 0);
        co_return u("applied %1").arg(board->applied);
    }
    // Counts up before formatting, so the first call answers "bump 1".
    if (call.Name() == u"bump")
        co_return u("bump %1").arg(++board->bumps);
    // The two ways to fail: the assistant's own exception type here, and a plain standard
    // exception below for "crash" and any other name that gets this far. The tests expect both to
    // end up as results of the call.
    if (call.Name() == u"fail")
        throw AssistantException(u("The fill said no."));
    throw std::runtime_error("boom");
}

// Offers five actions and runs them all through one function. Only "apply" passes true as its last
// argument, and it is the one that the tests see waiting for the user's decision; the others run
// at once. The cancellation token is ignored because no action here ever suspends.
AssistantActions testActions(std::shared_ptr<Board> board)
{
    std::vector<AssistantAction> offered{
        AssistantAction(u("note"), u("Notes a text."), u(R"({"type":"object"})"), false),
        AssistantAction(u("apply"), u("Changes the fill."), u(R"({"type":"object"})"), true),
        AssistantAction(u("bump"), u("Counts."), u(R"({"type":"object"})"), false),
        AssistantAction(u("fail"), u("Fails politely."), u(R"({"type":"object"})"), false),
        AssistantAction(u("crash"), u("Fails badly."), u(R"({"type":"object"})"), false),
    };
    return AssistantActions(makeList(std::move(offered)), [board](AssistantCall call, core::CancellationToken) {
        return runTestAction(board, std::move(call));
    });
}

// Flattens a history to its roles, such as "User,Action,Result,Assistant", so that one comparison
// checks both order and count.
QString roles(const std::vector<AssistantMessage> &history)
{
    QStringList names;
    for (const AssistantMessage &message : history)
        names.append(enumName(message.Role()));
    return names.join(u(","));
}

// The same for the rows on show. An action and its result share one row here, while the history
// keeps them as two messages.
QString whoList(const AssistantMessageList &messages)
{
    QStringList names;
    for (int i = 0; i < messages.count(); ++i)
        names.append(messages.At(i)->who());
    return names.join(u(","));
}

} // namespace

// Each test follows one path: setUp() saves settings and a key, script() fixes the replies, make()
// builds the view model, ask() starts a question and finished() runs the event loop until it ends.
// The tests then compare the rows on show, the requests the fake recorded and what the board
// counted.
class AssistantViewModelTest : public QObject
{
    Q_OBJECT

private:
    // The fake answers with the scripted responses in order, the last one again when they run out.
    void script(QList<FakeResponse> responses)
    {
        // The reply is chosen by how many requests are recorded, the current one included. With
        // two responses, requests one, two and three get indexes 0, 1 and 1. The list must not be
        // empty, or the index would be -1. Clearing the recorded requests starts the script again
        // from its first response.
        m_server->handler = [this, responses](const FakeRequest &) {
            const qsizetype index = std::min<qsizetype>(m_server->requests.size() - 1, responses.size() - 1);
            return responses.at(index);
        };
    }

    // Builds a view model on the settings file and keys of this test, as they stand at that
    // moment. Without actions the optional stays empty, which is different from an empty list of
    // actions.
    std::unique_ptr<AssistantViewModel> make(bool withActions = true)
    {
        auto service = std::make_shared<const AssistantService>(
            AssistantSettingsStore(m_dir->filePath(u("assistant.json"))), AssistantSecrets(m_keys));
        std::optional<AssistantActions> actions;
        if (withActions)
            actions = testActions(m_board);
        auto model = std::make_unique<AssistantViewModel>(
            service,
            [this] {
                // Numbers each context as it is built, so a request body shows which one it
                // carries and a context used twice would be noticed.
                ++m_contexts;
                return AssistantContext(u("Vintrell SQL Plentor"), {}, {}, {}, {}, {}, {}, u("context %1").arg(m_contexts));
            },
            AssistantViewModel::Copier(), std::move(actions));
        // Checks the list model's signals and row counts at every change and reports a broken rule
        // as a test failure. There is one tester per fixture, so a second make() replaces the
        // first one's.
        m_tester = std::make_unique<QAbstractItemModelTester>(&model->Messages(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        return model;
    }

    // Points the Anthropic provider at the fake's address and stores a key for it. Tests that need
    // a working assistant call this before make(); a test that changes the settings later calls
    // refresh() on the model.
    void setUp()
    {
        AssistantSettingsStore(m_dir->filePath(u("assistant.json")))
            .Save(AssistantSettings(AssistantProvider::Anthropic, m_server->Base().toString(), u("model-x")));
        m_keys->secrets[AssistantSecrets::Key(AssistantProvider::Anthropic)] = u("sk-convo");
    }

    // Types the question and runs the ask command without waiting for it.
    static void ask(AssistantViewModel &model, const QString &question)
    {
        // The input comes first, since blank input disables the command. The question goes through
        // the send command, which answers a waiting action instead when there is one, so this
        // helper is meant for an idle model.
        model.setInput(question);
        QVERIFY(model.askCommand()->canRun());
        model.sendCommand()->execute();
    }

    // Returns false on a timeout. It also returns at once when the model is not busy, so it says
    // that the question ended and not that it succeeded; the tests check the error separately.
    static bool finished(AssistantViewModel &model) { return QTest::qWaitFor([&] { return !model.isBusy(); }, Wait); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeHttpsServer> m_server;
    // Shared with the service's secrets, so a key put in here during a test is seen by a model
    // that already exists.
    std::shared_ptr<vintrell::testing::MemorySecretStore> m_keys;
    std::shared_ptr<Board> m_board;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    int m_contexts = 0;

private slots:
    void initTestCase()
    {
        vintrell::testing::EnsureApp();
        // The default configuration is process-wide and is what new TLS connections start from. It
        // has to be in place before the first request, or the client would have no reason to
        // accept the fake's certificate.
        QSslConfiguration::setDefaultConfiguration(vintrell::testing::TestPki::Instance().Trusting());
    }

    // Runs before every test and every data row, so no settings, keys, recorded requests or counts
    // carry over. The view model is not made here because a test may first have to save settings
    // or script replies.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<FakeHttpsServer>();
        m_keys = std::make_shared<vintrell::testing::MemorySecretStore>();
        m_board = std::make_shared<Board>();
        m_contexts = 0;
    }

    void cleanup()
    {
        // The view model was a local of the test and is gone by now, so the tester that watched
        // its list goes first.
        m_tester.reset();
        // Work that ends after a question (an aborted request, messages taken out, which are
        // deleted from the event loop) winds down before the next test or the end of the run.
        QTest::qWait(50);
        // Delivers the deletions still outstanding, for all receivers, so that none of them runs
        // into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void decisionsOnAPendingAction_data()
    {
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("applied");
        // The null note means that the row must have no note at all, as an action that ran needs
        // no remark.
        QTest::newRow("run") << u("run") << u("applied 5") << QString() << 5;
        QTest::newRow("skip") << u("skip") << u("The user said no, so this did not run.") << u("Skipped.") << 0;
        QTest::newRow("note typed and sent") << u("note") << u("The user did not run this and said: not now")
                                             << u("Skipped. You said: not now") << 0;
    }

    // One reply asks for two actions: "note" runs unasked and "apply" stops the loop until the
    // user decides. Each row decides in another way, and all of them must lead to a second request
    // that carries both results.
    void decisionsOnAPendingAction()
    {
        QFETCH(QString, decision);
        QFETCH(QString, result);
        QFETCH(QString, note);
        QFETCH(int, applied);
        setUp();
        // Holds back the second half of the final answer, so that the test can look at a row that
        // is still streaming.
        auto gate = std::make_shared<FakeGate>();
        script({Whole(Start() + Text("Let me look.") + Call(1, "t1", "note", R"({"text":"a"})")
                      + Call(2, "t2", "apply", R"({"value":5})") + Stop("tool_use")),
                Stream({Piece(Start() + Text("Done: ")), Piece(Text("five rows.") + Stop("end_turn"), gate)})});
        auto model = make();
        QVERIFY(model->isSetUp());
        QCOMPARE(model->usingText(), u("Anthropic, model-x"));

        ask(*model, u("  Add rows  "));
        QVERIFY(model->isBusy());
        QCOMPARE(model->input(), QString());
        QVERIFY(!model->askCommand()->canRun());
        QVERIFY(!model->clearCommand()->canRun());
        // The calls are handled in order, so once "apply" waits, "note" has run and its result can
        // be checked.
        QVERIFY(QTest::qWaitFor([&] { return model->Pending() != nullptr; }, Wait));
        AssistantMessageViewModel *pending = model->Pending();
        QVERIFY(pending->isPending());
        QCOMPARE(pending->Call()->Name(), u("apply"));
        QCOMPARE(whoList(model->Messages()), u("You,Action: note,Action: apply"));
        // The words before the calls belong to the first action's row. They get no row of their
        // own, and the second action's text stays empty.
        QCOMPARE(model->Messages().At(1)->text(), u("Let me look."));
        QCOMPARE(model->Messages().At(1)->Result(), std::optional(u("noted a")));
        QCOMPARE(pending->text(), QString());
        QCOMPARE(m_board->runs, QStringList{u("note")});
        // With an action waiting, the send command needs a typed note; the input was emptied when
        // the question was sent.
        QVERIFY(!model->sendCommand()->canRun());

        if (decision == u"run") {
            pending->runCommand()->execute();
        } else if (decision == u"skip") {
            pending->skipCommand()->execute();
        } else {
            // Typed text while an action waits is an answer to that action and not a new question.
            // The spaces around it are dropped: "  not now " reaches the model as "not now".
            model->setInput(u("  not now "));
            QVERIFY(model->sendCommand()->canRun());
            model->sendCommand()->execute();
            QCOMPARE(model->input(), QString());
        }
        // The decision lets the loop go on from the event loop, not inside the handler.
        QCOMPARE(model->Pending(), pending);
        // The fourth row appears once the second reply starts. Its text is waited for as well,
        // since the row may be there before its first words are.
        QVERIFY(QTest::qWaitFor([&] { return model->Messages().count() == 4 && !model->Messages().At(3)->text().isEmpty(); },
                                Wait));
        QCOMPARE(model->Pending(), nullptr);
        QVERIFY(!pending->isPending());
        // The gate is still closed, so the question cannot have ended.
        QVERIFY(model->isBusy());
        QCOMPARE(model->Messages().At(3)->text(), u("Done: "));
        gate->Open();
        QVERIFY(finished(*model));

        QCOMPARE(whoList(model->Messages()), u("You,Action: note,Action: apply,Assistant"));
        QCOMPARE(model->Messages().At(0)->text(), u("Add rows"));
        QCOMPARE(pending->Result(), std::optional(result));
        // Tells a null string from an empty one: null is expected as no note, anything else as
        // exactly that text.
        QCOMPARE(pending->Note(), note.isNull() ? std::nullopt : std::optional(note));
        QCOMPARE(model->Messages().At(3)->text(), u("Done: five rows."));
        QCOMPARE(model->Messages().At(3)->Note(), std::nullopt);
        QCOMPARE(m_board->applied, applied);
        QCOMPARE(model->Error(), std::nullopt);
        QVERIFY(model->clearCommand()->canRun());

        // Two requests, each with its own context; the second carries both results and no task.
        QCOMPARE(m_server->requests.size(), 2);
        QCOMPARE(m_contexts, 2);
        const Json first = Body(m_server->requests[0]);
        QCOMPARE(first["tools"].size(), std::size_t(5));
        QVERIFY(Holds(first["messages"], "Add rows"));
        QVERIFY(Holds(first["messages"], "context 1"));
        const Json second = Body(m_server->requests[1]);
        const Json &messages = second["messages"];
        QVERIFY(Holds(messages, "context 2"));
        Json results = Json::array();
        // A message's content is either a plain string or an array of blocks, and tool results are
        // found only in the arrays.
        for (const Json &entry : messages)
            if (entry["content"].is_array())
                for (const Json &block : entry["content"])
                    if (block["type"] == "tool_result")
                        results.push_back(block);
        QCOMPARE(results.size(), std::size_t(2));
        QVERIFY(results[0]["tool_use_id"] == Json("t1"));
        QVERIFY(results[0]["content"] == Json("noted a"));
        QVERIFY(results[1]["tool_use_id"] == Json("t2"));
        QCOMPARE(QString::fromStdString(results[1]["content"].get<std::string>()), result);
        // Compared as a whole, so the question must stand alone and the context has to be
        // somewhere else in the messages.
        QVERIFY(messages[0]["content"] == Json("Add rows"));

        // The history of the finished question: question, call and result for each action, answer.
        const std::vector<AssistantMessage> history = model->History();
        // Four rows on show become six messages, because each of the two actions gives a call and
        // a result. Index 1 is the first call, index 4 the second result and index 5 the answer.
        QCOMPARE(roles(history), u("User,Action,Result,Action,Result,Assistant"));
        QCOMPARE(history[1].Text(), u("Let me look."));
        QCOMPARE(history[1].CallId(), std::optional(u("t1")));
        QCOMPARE(history[1].Arguments(), std::optional(u(R"({"text":"a"})")));
        QCOMPARE(history[4].Text(), result);
        QCOMPARE(history[4].Action(), std::nullopt);
        QCOMPARE(history[5].Text(), u("Done: five rows."));
    }

    // Stopping undoes the question as a whole: its rows go, its text returns to the input and the
    // waiting action never runs.
    void stopWhilePending()
    {
        setUp();
        script({Whole(Start() + Call(0, "t1", "apply", R"({"value":3})") + Stop("tool_use"))});
        auto model = make();
        ask(*model, u("Fill it"));
        QVERIFY(QTest::qWaitFor([&] { return model->Pending() != nullptr; }, Wait));
        // Becomes null when the row is deleted, which lets the test check both that the row leaves
        // the list and that it is really destroyed.
        QPointer<AssistantMessageViewModel> pending = model->Pending();
        QVERIFY(model->askCancelCommand()->canRun());
        model->askCancelCommand()->execute();
        // Checked before the event loop runs again: a second stop must be refused at once, not
        // only after the question has wound down.
        QVERIFY(!model->askCancelCommand()->canRun());
        QVERIFY(finished(*model));

        QCOMPARE(model->Messages().count(), 0);
        QVERIFY(model->isEmpty());
        QCOMPARE(model->Pending(), nullptr);
        QCOMPARE(model->Error(), std::optional(u("Stopped.")));
        QCOMPARE(model->input(), u("Fill it"));
        QCOMPARE(m_board->applied, 0);
        // No second request, so the stopped call was not reported to the provider as a result.
        QCOMPARE(m_server->requests.size(), 1);
        // Taken out, then deleted from the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!pending, Wait);
        QVERIFY(model->askCommand()->canRun());
    }

    // Stops a question after one action has run and half the answer is on show. The rows are taken
    // back, but the effect of the action is not.
    void stopWhileTheAnswerStreams()
    {
        setUp();
        auto gate = std::make_shared<FakeGate>();
        script({Whole(Start() + Call(0, "t1", "bump", "{}") + Stop("tool_use")),
                Stream({Piece(Start() + Text("Half an ans")), Piece(Text("wer") + Stop("end_turn"), gate)})});
        auto model = make();
        QSignalSpy emptied(model.get(), &AssistantViewModel::isEmptyChanged);
        ask(*model, u("Count"));
        QVERIFY(QTest::qWaitFor(
            [&] { return model->Messages().count() == 3 && model->Messages().At(2)->text() == u("Half an ans"); }, Wait));
        QCOMPARE(m_board->bumps, 1);
        // Taken as a baseline because the first request's connection may already have closed by
        // itself.
        const int closedBefore = m_server->closedConnections;
        model->askCancelCommand()->execute();
        QVERIFY(finished(*model));

        QCOMPARE(model->Messages().count(), 0);
        QCOMPARE(model->Error(), std::optional(u("Stopped.")));
        QCOMPARE(model->input(), u("Count"));
        // At least two changes: from empty to filled when the question was asked, and back to
        // empty when it was stopped.
        QVERIFY(emptied.count() >= 2);
        // What already ran stays; the held connection is closed by the client.
        QCOMPARE(m_board->bumps, 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->closedConnections > closedBefore, Wait);
        // The fake was still holding the rest of the answer, so the closing cannot be a reply that
        // simply came to its end.
        QVERIFY(!gate->IsOpen());

        // The next question builds its history from what is on show: nothing of the stopped one.
        script({Answer("Fine.")});
        // Makes index 0 below mean the request of the new question and not the first one of the
        // stopped question.
        m_server->requests.clear();
        ask(*model, u("Again"));
        QVERIFY(finished(*model));
        QCOMPARE(model->Error(), std::nullopt);
        QCOMPARE(whoList(model->Messages()), u("You,Assistant"));
        const Json messages = Body(m_server->requests.at(0))["messages"];
        QVERIFY(!Holds(messages, "Count"));
        QVERIFY(!Holds(messages, "bump"));
    }

    void modelThatAlwaysAsksForActions()
    {
        setUp();
        // A script of one response is repeated for every request, so the model never stops asking
        // for actions.
        script({Whole(Start() + Text("Thinking") + Call(0, "t", "bump", "{}") + Stop("tool_use"))});
        auto model = make();
        ask(*model, u("Loop"));
        QVERIFY(finished(*model));

        // Eight requests but only seven runs: the eighth reply asks again, and its call is dropped
        // because no further request could carry its result.
        QCOMPARE(m_server->requests.size(), 8);
        QCOMPARE(m_board->bumps, 7);
        QCOMPARE(model->Error(),
                 std::optional(u("The assistant asked for 8 rounds of actions without answering. Ask again, more narrowly.")));
        QCOMPARE(model->Messages().count(), 0);
        QCOMPARE(model->input(), u("Loop"));
        // Later passes carry no task and the whole history of the question so far.
        const Json last = Body(m_server->requests.at(7))["messages"];
        // Counts the calls sent back in the eighth request, at index 7. It follows seven finished
        // rounds, so it must hold seven.
        int calls = 0;
        for (const Json &entry : last)
            if (entry["content"].is_array())
                for (const Json &block : entry["content"])
                    calls += block["type"] == "tool_use" ? 1 : 0;
        QCOMPARE(calls, 7);
        QVERIFY(last[0]["content"] == Json("Loop"));
    }

    // A reply may ask for a bounded number of actions; one that asks for more is cut: none of
    // its calls runs, its words stay with a line that says why, and the question ends there.
    void aReplyWithTooManyCallsRunsNone_data()
    {
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("bumps");
        // The limit is tested on both sides: 16 calls all run, and 17 run none rather than the
        // first 16.
        QTest::newRow("as many as allowed") << 16 << 16;
        QTest::newRow("one more") << 17 << 0;
        QTest::newRow("far more") << 200 << 0;
    }

    void aReplyWithTooManyCallsRunsNone()
    {
        QFETCH(int, calls);
        QFETCH(int, bumps);
        setUp();
        QByteArray events = Start() + Text("Counting.");
        // Each call gets its own id, from t0 upwards, so that the results can be matched to their
        // calls.
        for (int i = 0; i < calls; ++i)
            events += Call(i, "t" + std::to_string(i), "bump", "{}");
        script({Whole(events + Stop("tool_use")), Answer("Counted.")});
        auto model = make();
        ask(*model, u("Count"));
        QVERIFY(finished(*model));

        QCOMPARE(m_board->bumps, bumps);
        QCOMPARE(model->Error(), std::nullopt);
        if (bumps > 0) {
            // The question, one row per call and the final answer: 18 rows for 16 calls.
            QCOMPARE(model->Messages().count(), 2 + calls);
            QCOMPARE(model->Messages().At(model->Messages().count() - 1)->text(), u("Counted."));
            return;
        }
        // The second scripted reply is not fetched, since a cut reply ends the question without
        // reporting anything back.
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(whoList(model->Messages()), u("You,Assistant"));
        // The reason is part of the answer's text, set apart by an empty line, and the row's note
        // stays empty.
        QCOMPARE(model->Messages().At(1)->text(),
                 u("Counting.\n\n(The answer was cut here: it asked for more than 16 actions at once, so none of them "
                   "ran. Ask for less at a time.)"));
        QCOMPARE(model->Messages().At(1)->Note(), std::nullopt);
    }

    // A call that cannot run must not end the question. Its failure becomes the result, the calls
    // after it still run, and the provider gets to answer.
    void unknownAndFailingActionsBecomeResults()
    {
        setUp();
        script({Whole(Start() + Call(0, "a", "nosuch", "{}") + Call(1, "b", "fail", "{}") + Call(2, "c", "crash", "{}")
                      + Call(3, "d", "note", R"({"text":"still here"})") + Stop("tool_use")),
                Answer("Some failed.")});
        auto model = make();
        ask(*model, u("Try"));
        QVERIFY(finished(*model));

        QCOMPARE(whoList(model->Messages()), u("You,Action: nosuch,Action: fail,Action: crash,Action: note,Assistant"));
        const AssistantMessageList &messages = model->Messages();
        QCOMPARE(messages.At(1)->Result(), std::optional(u("There is no action called nosuch.")));
        // An unknown name is told apart from a failure: it has a result but no "Failed." note.
        QCOMPARE(messages.At(1)->Note(), std::nullopt);
        QCOMPARE(messages.At(2)->Result(), std::optional(u("The action failed: The fill said no.")));
        QCOMPARE(messages.At(2)->Note(), std::optional(u("Failed.")));
        QCOMPARE(messages.At(3)->Result(), std::optional(u("The action failed: boom")));
        QCOMPARE(messages.At(3)->Note(), std::optional(u("Failed.")));
        QCOMPARE(messages.At(4)->Result(), std::optional(u("noted still here")));
        // "nosuch" is missing because it was turned away before the runner, while the two that
        // threw are listed.
        QCOMPARE(m_board->runs, (QStringList{u("fail"), u("crash"), u("note")}));
        QVERIFY(Holds(Body(m_server->requests.at(1))["messages"], "There is no action called nosuch."));
        QCOMPARE(model->Error(), std::nullopt);
    }

    void withoutActionsNothingIsOfferedAndEveryCallIsUnknown()
    {
        setUp();
        script({Whole(Start() + Call(0, "a", "note", "{}") + Stop("tool_use")), Answer("OK")});
        auto model = make(false);
        ask(*model, u("Hi"));
        QVERIFY(finished(*model));
        // The field has to be absent, not an empty array.
        QVERIFY(!Body(m_server->requests.at(0)).contains("tools"));
        QCOMPARE(model->Messages().At(1)->Result(), std::optional(u("There is no action called note.")));
        QVERIFY(m_board->runs.isEmpty());
    }

    void answerNotes_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("note");
        // The settings name model-x, so the name expected in this note does not come from them.
        QTest::newRow("refused") << u("refusal") << u("I can not.") << u("claude-test would not answer this.");
        QTest::newRow("cut") << u("max_tokens") << u("Long") << u("Cut short at the model's limit. Ask for the rest.");
        // An answer without words still gets a row, with empty text and no note.
        QTest::newRow("empty answer") << u("end_turn") << QString() << QString();
    }

    void answerNotes()
    {
        QFETCH(QString, reason);
        QFETCH(QString, words);
        QFETCH(QString, note);
        setUp();
        // For the empty row no text event is sent at all, which is different from sending one with
        // empty text.
        QByteArray events = Start();
        if (!words.isEmpty())
            events += Text(words.toStdString());
        script({Whole(events + Stop(reason.toStdString())), Answer("Second.")});
        auto model = make();
        ask(*model, u("First"));
        QVERIFY(finished(*model));
        QCOMPARE(model->Messages().count(), 2);
        QCOMPARE(model->Messages().At(1)->text(), words);
        QCOMPARE(model->Messages().At(1)->Note(), note.isNull() ? std::nullopt : std::optional(note));

        // A kept answer goes into later histories; an empty one is left out.
        ask(*model, u("Second question"));
        QVERIFY(finished(*model));
        // Leaving out the empty answer puts two user messages next to each other in the history.
        QCOMPARE(roles(model->History()), words.isEmpty() ? u("User,User,Assistant") : u("User,Assistant,User,Assistant"));
        if (!words.isEmpty())
            QVERIFY(Holds(Body(m_server->requests.at(1))["messages"], words.toStdString()));
    }

    void askingWhileNotSetUp()
    {
        auto model = make();
        QVERIFY(!model->isSetUp());
        QCOMPARE(model->usingText(), QString());
        // The ask command is enabled even without settings. The missing setup shows up as an error
        // when the question runs, and the typed text comes back to the input.
        ask(*model, u("Anyone?"));
        QVERIFY(finished(*model));
        QVERIFY(model->Error().has_value());
        QVERIFY(!model->Error()->isEmpty());
        QCOMPARE(model->input(), u("Anyone?"));
        QCOMPARE(model->Messages().count(), 0);
        QVERIFY(m_server->requests.isEmpty());

        // Settings without a key: the provider shows, but it is not set up; with the key it is.
        AssistantSettingsStore(m_dir->filePath(u("assistant.json")))
            .Save(AssistantSettings(AssistantProvider::OpenAI, std::nullopt, u("gpt-x")));
        // Watches only the provider and model text. The first refresh changes it; the second one
        // finds the new key but the same text, so the count stays at 1.
        QSignalSpy usingSpy(model.get(), &AssistantViewModel::usingChanged);
        model->refresh();
        QVERIFY(!model->isSetUp());
        QCOMPARE(model->usingText(), u("OpenAI, gpt-x"));
        QCOMPARE(usingSpy.count(), 1);
        m_keys->secrets[AssistantSecrets::Key(AssistantProvider::OpenAI)] = u("sk");
        model->refresh();
        QVERIFY(model->isSetUp());
        QCOMPARE(usingSpy.count(), 1);
    }

    // A folder cannot be read as a file, so loading fails in a way that differs from a missing
    // file. Building the model must survive that.
    void unreadableSettingsCountAsNotSetUp()
    {
        // A folder where the settings file should be.
        QVERIFY(QDir(m_dir->path()).mkdir(u("assistant.json")));
        auto model = make();
        QVERIFY(!model->isSetUp());
        QCOMPARE(model->usingText(), QString());
    }

    void commandsFollowTheState()
    {
        setUp();
        script({Answer("Yes.")});
        auto model = make();
        QVERIFY(model->isEmpty());
        QVERIFY(!model->clearCommand()->canRun());
        // Blank means nothing but whitespace, tabs included.
        model->setInput(u("   \t "));
        QVERIFY(!model->askCommand()->canRun());
        QVERIFY(!model->sendCommand()->canRun());
        // Executing a disabled command must do nothing, since a caller may not have asked canRun()
        // first.
        model->sendCommand()->execute();
        QVERIFY(!model->isBusy());
        QVERIFY(!model->askCancelCommand()->canRun());

        QSignalSpy emptied(model.get(), &AssistantViewModel::isEmptyChanged);
        ask(*model, u("Q"));
        // No event loop has run since the question was asked, so its row must be added at once and
        // not with the first reply.
        QCOMPARE(emptied.count(), 1);
        QVERIFY(!model->isEmpty());
        QVERIFY(model->askCancelCommand()->canRun());
        // Typing is allowed during a question but sending is not, as no action is waiting. The
        // text stays, which is why sending is possible again after the end.
        model->setInput(u("typed while busy"));
        QVERIFY(!model->sendCommand()->canRun());
        QVERIFY(!model->clearCommand()->canRun());
        QVERIFY(finished(*model));
        QVERIFY(model->sendCommand()->canRun());
        QVERIFY(model->clearCommand()->canRun());
        QVERIFY(!model->askCancelCommand()->canRun());

        model->Clear();
        QVERIFY(model->isEmpty());
        QCOMPARE(emptied.count(), 2);
        QVERIFY(!model->clearCommand()->canRun());
        QCOMPARE(model->Error(), std::nullopt);
    }

    // Four rows are built: the question, an action that ran, an unknown action and the answer. The
    // calls that must copy nothing are mixed with those that must copy, so one list comparison at
    // the end covers both.
    void copying()
    {
        setUp();
        script({Whole(Start() + Call(0, "a", "note", R"({"text":"x"})") + Call(1, "b", "nosuch", "{}") + Stop("tool_use")),
                Answer("The answer.")});
        auto model = make();
        ask(*model, u("Copy me"));
        QVERIFY(finished(*model));
        const AssistantMessageList &messages = model->Messages();

        // Without a copier nothing happens.
        model->Copy(messages.At(0));
        model->CopyText(u("code"));
        model->copyCommand()->execute(QVariant::fromValue<QObject *>(messages.At(3)));

        QStringList copied;
        model->SetCopier([&copied](const QString &text) { copied.append(text); });
        model->Copy(nullptr);
        model->Copy(messages.At(0));
        // An action row gives its result, "noted x", and not its text.
        model->copyCommand()->execute(QVariant::fromValue<QObject *>(messages.At(1)));
        model->copyCommand()->execute(QVariant::fromValue<QObject *>(messages.At(3)));
        // An invalid variant holds no message, so the command has nothing to copy.
        model->copyCommand()->execute(QVariant());
        model->copyTextCommand()->execute(u("SELECT 1;"));
        model->CopyText(QString());
        AssistantMessageViewModel empty(false, QString());
        model->Copy(&empty);
        // A call with words but no result yet. Nothing may be copied, which shows that the words
        // are not used in place of a missing result.
        AssistantMessageViewModel unrun(AssistantCall(u("c"), u("note"), u("{}")), u("words"));
        model->Copy(&unrun);
        QCOMPARE(copied, (QStringList{u("Copy me"), u("noted x"), u("The answer."), u("SELECT 1;")}));
    }

    void droppingTheConversationMidQuestion_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::newRow("while the answer streams") << false;
        QTest::newRow("while an action waits") << true;
    }

    // Destroys the view model while its question is suspended, once in the middle of a reply and
    // once at a decision nobody will make.
    void droppingTheConversationMidQuestion()
    {
        QFETCH(bool, pending);
        setUp();
        auto gate = std::make_shared<FakeGate>();
        if (pending)
            script({Whole(Start() + Call(0, "t1", "apply", R"({"value":1})") + Stop("tool_use"))});
        else
            script({Stream({Piece(Start() + Text("Part")), Piece(Text(" two") + Stop("end_turn"), gate)})});
        auto model = make();
        ask(*model, u("Go"));
        // Makes sure that the loop is really suspended at the point the row names; dropping the
        // model earlier would test something else.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return pending ? model->Pending() != nullptr
                               : model->Messages().count() == 2 && !model->Messages().At(1)->text().isEmpty();
            },
            Wait));
        // The tester watches a list that belongs to the view model, so it is removed before its
        // subject.
        m_tester.reset();
        model.reset();
        if (!pending)
            QTRY_VERIFY_WITH_TIMEOUT(m_server->closedConnections > 0, Wait);
        // The loop wakes up after the view model is gone and ends without touching it.
        QTest::qWait(100);
        // Going away must not count as permission to run. This is telling only in the row with the
        // waiting "apply", as the other script has no call.
        QCOMPARE(m_board->applied, 0);
    }
};

// Runs on a core application without a display. The include after it brings in the meta-object
// code, which is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(AssistantViewModelTest)
#include "assistantviewmodel_qtest.moc"

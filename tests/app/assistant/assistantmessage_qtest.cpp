// A conversation message as the panel sees it: its blocks kept in step with the text (also
// while an answer streams in), its notices, and the Run or Skip decision.

#include "app/assistant/assistantmessageviewmodel.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace vintrell;
using namespace vintrell::app;
using namespace vintrell::assistant;

namespace {

// Copies the list's view objects into plain values, so that the list can be compared with the
// result of AssistantBlocks::Split.
std::vector<AssistantBlock> shown(const AssistantBlockList &list)
{
    std::vector<AssistantBlock> blocks;
    for (int i = 0; i < list.count(); ++i)
        blocks.emplace_back(list.At(i)->isCode(), list.At(i)->language(), list.At(i)->text());
    return blocks;
}

QString describe(const std::vector<AssistantBlock> &blocks)
{
    QStringList lines;
    for (const AssistantBlock &block : blocks)
        lines.append(block.toString());
    return lines.join(QLatin1Char('\n'));
}

/// What `change` threw, else a null text: a fault that throws inside the view model then fails
/// the check that asks, instead of ending the test program and hiding every test after it.
template<class Change>
QString thrown(Change &&change)
{
    try {
        change();
    } catch (const std::exception &e) {
        return QStringLiteral("threw: ") + QString::fromUtf8(e.what());
    }
    return {};
}

// What a waiting coroutine reports back to its test. `decision` holds the note first and then
// whether to run, so a plain skip is an empty note with false.
struct Outcome
{
    bool done = false;
    bool cancelled = false;
    std::pair<QString, bool> decision;
};

// The task starts running when it is called and goes on to its first suspension, so the wait is in
// place as soon as the call returns. `message` and `outcome` are references and must live until
// the coroutine ends; the tests poll `done` before they leave.
QCoro::Task<> waitFor(AssistantMessageViewModel &message, core::CancellationToken cancel, Outcome &outcome)
{
    try {
        outcome.decision = co_await message.DecisionAsync(cancel);
    } catch (const core::OperationCancelled &) {
        outcome.cancelled = true;
    }
    // Set after the handler, so it covers a decision as well as a cancelled wait. Another
    // exception would leave it false, and the polling test would time out.
    outcome.done = true;
}

} // namespace

class AssistantMessageTest : public QObject
{
    Q_OBJECT

private slots:
    void kindsWhoAndArguments()
    {
        const AssistantMessageViewModel question(true, QStringLiteral("How?"));
        QCOMPARE(question.who(), QStringLiteral("You"));
        QVERIFY(question.isUser() && !question.isAnswer() && !question.isAction());
        QCOMPARE(question.arguments(), QString());

        const AssistantMessageViewModel answer(false, QString());
        QCOMPARE(answer.who(), QStringLiteral("Assistant"));
        QVERIFY(answer.isAnswer());

        const AssistantMessageViewModel call(
            AssistantCall(QStringLiteral("c1"), QStringLiteral("set_rows"), QStringLiteral(R"({"table":"dbo.A","rows":2.50})")),
            QString());
        QCOMPARE(call.who(), QStringLiteral("Action: set_rows"));
        QVERIFY(call.isAction() && !call.isAnswer());
        // Each top-level argument becomes a line of its own. The rows value keeps its last zero,
        // which a trip through a double would lose: 2.50 would come out as 2.5.
        QCOMPARE(call.arguments(), QStringLiteral("table: dbo.A\nrows: 2.50"));
    }

    void canCopy()
    {
        // A question cannot be copied even with text, and an answer can once it has some. An
        // action needs a result: the words it was made with do not count.
        AssistantMessageViewModel question(true, QStringLiteral("text"));
        QVERIFY(!question.canCopy());
        AssistantMessageViewModel answer(false, QString());
        QVERIFY(!answer.canCopy());
        answer.setText(QStringLiteral("a"));
        QVERIFY(answer.canCopy());
        AssistantMessageViewModel call(AssistantCall(QStringLiteral("c"), QStringLiteral("n"), QString()),
                                       QStringLiteral("words"));
        QVERIFY(!call.canCopy());
        QSignalSpy canCopy(&call, &AssistantMessageViewModel::canCopyChanged);
        call.SetResult(QStringLiteral("Done."));
        QVERIFY(call.canCopy());
        QCOMPARE(canCopy.count(), 1);
        // Setting the same result again changes nothing, so no second notice may follow.
        call.SetResult(QStringLiteral("Done."));
        QCOMPARE(canCopy.count(), 1);
    }

    void textNoticesComeAfterBlocksAndCanCopy()
    {
        AssistantMessageViewModel answer(false, QString());
        // All three signals append to one list, because separate spies would give the counts but
        // not the order between them. The text notice comes last, so whoever reacts to it finds
        // the blocks and the copy state up to date.
        QStringList order;
        connect(&answer, &AssistantMessageViewModel::canCopyChanged, this, [&] { order.append(QStringLiteral("canCopy")); });
        connect(&answer.Blocks(), &AssistantBlockList::countChanged, this, [&] { order.append(QStringLiteral("blocks")); });
        connect(&answer, &AssistantMessageViewModel::textChanged, this, [&] { order.append(QStringLiteral("text")); });
        QCOMPARE(thrown([&] { answer.setText(QStringLiteral("Hello")); }), QString());
        QCOMPARE(order, (QStringList{QStringLiteral("canCopy"), QStringLiteral("blocks"), QStringLiteral("text")}));
        order.clear();
        // Setting an equal text must be silent, or bindings would be evaluated again for nothing.
        QCOMPARE(thrown([&] { answer.setText(QStringLiteral("Hello")); }), QString());
        QVERIFY(order.isEmpty());
    }

    void blocksAreUpdatedInPlace()
    {
        AssistantMessageViewModel answer(false, QStringLiteral("Here it is"));
        AssistantBlockList &blocks = answer.Blocks();
        QCOMPARE(blocks.count(), 1);
        // The pointer is kept to show that the first block's view object survives the change of
        // text, as a delegate bound to it would need.
        AssistantBlockViewModel *first = blocks.At(0);
        QSignalSpy inserted(&blocks, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&blocks, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&blocks, &QAbstractItemModel::modelReset);
        QSignalSpy firstText(first, &AssistantBlockViewModel::textChanged);
        QSignalSpy firstCode(first, &AssistantBlockViewModel::isCodeChanged);

        // The old text grows by a colon and a fence. The first block takes the new text, without
        // the line break before the fence, and one block of code is inserted after it.
        QCOMPARE(thrown([&] { answer.setText(QStringLiteral("Here it is:\n```sql\nSELECT 1")); }), QString());
        QCOMPARE(blocks.count(), 2);
        QCOMPARE(blocks.At(0), first);
        QCOMPARE(first->text(), QStringLiteral("Here it is:"));
        QCOMPARE(firstText.count(), 1);
        // The first block was prose and stays prose, yet the notice is sent, because an update
        // announces it every time.
        QCOMPARE(firstCode.count(), 1);
        QCOMPARE(blocks.At(1)->language(), QStringLiteral("sql"));
        QCOMPARE(inserted.count(), 1);
        // The role hands out the block's view object itself, the same one that At returns.
        QCOMPARE(blocks.data(blocks.index(1), AssistantBlockList::BlockRole).value<QObject *>(), blocks.At(1));

        QCOMPARE(thrown([&] { answer.setText(QString()); }), QString());
        QCOMPARE(blocks.count(), 0);
        // Both rows go in one removal notice, and the model is never reset, which would make a
        // view build all its delegates again.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(reset.count(), 0);
    }

    // The block list keeps the item model's rules while an answer streams in, grows, shrinks
    // and empties; the tester watches from before the first block.
    void blockListKeepsTheModelRules()
    {
        AssistantMessageViewModel answer(false, QString());
        // In this mode the tester reports a broken model rule as a failure of the running test.
        QAbstractItemModelTester tester(&answer.Blocks(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString text = QStringLiteral("Here it is:\n```sql\nSELECT 1;\n```\nThen check:\n```\nSELECT 2;\n");
        // Pieces of three characters cut through words and through the fence lines, so a language
        // name can arrive after its fence. At the end, mid returns just what is left.
        for (qsizetype at = 0; at < text.size(); at += 3)
            answer.AppendText(QStringView(text).mid(at, 3));
        // Prose, code, prose, code: the last fence is never closed, and its text still counts as a
        // code block.
        QCOMPARE(answer.Blocks().count(), 4);
        answer.setText(QStringLiteral("Shorter now:\n```sql\nSELECT 1;"));
        QCOMPARE(answer.Blocks().count(), 2);
        answer.setText(QString());
        QCOMPARE(answer.Blocks().count(), 0);
    }

    void blockUpdateAnnouncesCodeAlwaysOthersOnChange()
    {
        AssistantBlockViewModel block(AssistantBlock(true, QStringLiteral("sql"), QStringLiteral("x")));
        QSignalSpy code(&block, &AssistantBlockViewModel::isCodeChanged);
        QSignalSpy language(&block, &AssistantBlockViewModel::languageChanged);
        QSignalSpy text(&block, &AssistantBlockViewModel::textChanged);
        // An equal block still announces isCode but neither language nor text; the next update
        // changes all three and adds one notice to each count.
        block.Update(AssistantBlock(true, QStringLiteral("sql"), QStringLiteral("x")));
        QCOMPARE(code.count(), 1);
        QCOMPARE(language.count(), 0);
        QCOMPARE(text.count(), 0);
        block.Update(AssistantBlock(false, QString(), QStringLiteral("y")));
        QCOMPARE(code.count(), 2);
        QCOMPARE(language.count(), 1);
        QCOMPARE(text.count(), 1);
        QVERIFY(!block.isCode());
    }

    // Random answers of prose, fences, blank lines and CR LF arrive in random pieces; after every
    // piece the blocks are exactly those of the whole text so far, and block views that stay
    // are the same objects.
    void streamedPiecesGiveTheBlocksOfTheWholeText()
    {
        // The parts are chosen around the fence rule: fences with spaces before and after, four
        // backticks, a fence that has just a letter as language, backticks within prose, an empty
        // line and a lone carriage return, which forms a CR LF with a line feed after it.
        const QStringList parts = {QStringLiteral("Some prose"), QStringLiteral("```sql"), QStringLiteral("```"),
                                   QStringLiteral("  ```  "),    QStringLiteral(""),       QStringLiteral("SELECT 1;"),
                                   QStringLiteral("````"),       QStringLiteral(" ```x"),  QStringLiteral("`a` b"),
                                   QStringLiteral("\r")};
        // The fixed seed gives the same texts and pieces on each run, so a failing round can be
        // repeated.
        QRandomGenerator random(4711);
        for (int round = 0; round < 150; ++round) {
            QString text;
            // The upper bound is exclusive: 1 to 13 lines, of which about one in three ends in CR
            // LF.
            const int lines = int(random.bounded(1, 14));
            for (int i = 0; i < lines; ++i)
                text += parts[int(random.bounded(parts.size()))] + (random.bounded(3) == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n"));
            AssistantMessageViewModel answer(false, QString());
            QStringList pieces;
            qsizetype at = 0;
            while (at < text.size()) {
                // Pieces are 1 to 8 characters long and never reach past the end, so a CR and its
                // LF, or the backticks of one fence, may arrive apart.
                const qsizetype size = std::min<qsizetype>(text.size() - at, random.bounded(1, 9));
                // The view objects from before the piece, to be compared by address afterwards.
                std::vector<AssistantBlockViewModel *> before;
                for (int i = 0; i < answer.Blocks().count(); ++i)
                    before.push_back(answer.Blocks().At(i));
                pieces.append(text.mid(at, size));
                const QString failure = thrown([&] { answer.AppendText(QStringView(text).mid(at, size)); });
                if (!failure.isEmpty())
                    QFAIL(qPrintable(QStringLiteral("pieces %1\n%2").arg(pieces.join(QStringLiteral("|")), failure)));
                at += size;
                const QString sofar = text.left(at);
                QCOMPARE(answer.text(), sofar);
                // Splitting the whole text so far is the reference that the piecewise update has
                // to match after each piece, not just at the end.
                const std::vector<AssistantBlock> expected = AssistantBlocks::Split(sofar);
                const std::vector<AssistantBlock> actual = shown(answer.Blocks());
                if (actual != expected)
                    QFAIL(qPrintable(QStringLiteral("text %1\npieces %2\nexpected\n%3\nactual\n%4")
                                         .arg(sofar, pieces.join(QStringLiteral("|")).replace(u'\r', QStringLiteral("\\r"))
                                                         .replace(u'\n', QStringLiteral("\\n")),
                                              describe(expected), describe(actual))));
                // The bound takes the shorter of the two lists, so the check also holds for a
                // piece that leaves fewer blocks than before.
                for (std::size_t i = 0; i < before.size() && i < std::size_t(answer.Blocks().count()); ++i)
                    QCOMPARE(answer.Blocks().At(qsizetype(i)), before[i]);
            }
        }
    }

    // A piece grows the open block in place: its text is extended where it lies, not made again
    // from the whole answer, so a piece costs the same at the start of an answer and far into it.
    void aStreamedBlockGrowsInPlace_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<bool>("isCode");
        // The blank line in the prose piece starts no new block, and the code piece holds no
        // closing fence. In both rows the last block stays open and takes all further pieces.
        QTest::newRow("prose") << QStringLiteral("Plain words.") << QStringLiteral(" and more words\n\nnext paragraph") << false;
        QTest::newRow("code") << QStringLiteral("See:\n```sql\n") << QStringLiteral("SELECT 1;\r\nSELECT 2;\n") << true;
    }

    void aStreamedBlockGrowsInPlace()
    {
        QFETCH(QString, start);
        QFETCH(QString, piece);
        QFETCH(bool, isCode);
        AssistantMessageViewModel answer(false, QString());
        // The first two pieces bring the answer to the state in which the last block is the one
        // that keeps growing.
        QCOMPARE(thrown([&] {
                     answer.AppendText(start);
                     answer.AppendText(piece);
                 }),
                 QString());
        QVERIFY(answer.Blocks().count() > 0);
        AssistantBlockViewModel *block = answer.Blocks().At(answer.Blocks().count() - 1);
        QCOMPARE(block->isCode(), isCode);
        int kept = 0;
        const int pieces = 2000;
        for (int i = 0; i < pieces; ++i) {
            // Just the address of the characters is kept. Holding a QString copy would share the
            // buffer, and the next append would then have to move the text to a new one.
            const QChar *before = block->text().constData();
            QCOMPARE(thrown([&] { answer.AppendText(piece); }), QString());
            QVERIFY(answer.Blocks().count() > 0);
            QCOMPARE(answer.Blocks().At(answer.Blocks().count() - 1), block);
            kept += block->text().constData() == before ? 1 : 0;
        }
        // Only a growth of its capacity moves the text, a few times in all.
        QVERIFY2(kept > pieces * 9 / 10, qPrintable(QString::number(kept)));
        // The growth in place must still end with the same blocks as splitting the whole answer.
        QCOMPARE(shown(answer.Blocks()), AssistantBlocks::Split(answer.text()));
    }

    void aMegabyteAnswerStreamsIn()
    {
        AssistantMessageViewModel answer(false, QString());
        const QString piece = QStringLiteral("word word\r\n```sql\nSELECT 1;\n```\n");
        QString whole;
        // The piece is 32 characters long, so this makes 31,250 appends, each with a prose line
        // and a closed fence. The blocks are compared once at the end, because splitting the
        // growing text after each piece would make the test itself quadratic.
        while (whole.size() < 1'000'000) {
            QCOMPARE(thrown([&] { answer.AppendText(piece); }), QString());
            whole += piece;
        }
        QCOMPARE(shown(answer.Blocks()), AssistantBlocks::Split(whole));
    }

    void firstDecisionStandsAndWaitersResumeAfterTheHandler()
    {
        AssistantMessageViewModel call(AssistantCall(QStringLiteral("c"), QStringLiteral("fill_database"), QString()), QString());
        Outcome outcome;
        auto task = waitFor(call, {}, outcome);
        // Pending means that a wait is open, which is so as soon as waitFor has returned.
        QVERIFY(call.isPending());
        call.Skip();
        QVERIFY(!outcome.done); // resumed later, from the event loop
        // Skip has already decided, so this call must change neither the answer nor the note.
        call.Decide(true, QStringLiteral("ignored"));
        QTRY_VERIFY(outcome.done);
        QVERIFY(!outcome.cancelled);
        QCOMPARE(outcome.decision, std::make_pair(QString(), false));
        QVERIFY(!call.isPending());

        // A later wait gets the same first decision at once.
        Outcome again;
        // The decision is kept in the message, so a wait that begins after it still gets the skip
        // from above.
        auto second = waitFor(call, {}, again);
        QTRY_VERIFY(again.done);
        QCOMPARE(again.decision, std::make_pair(QString(), false));
    }

    void decisionNoteIsTrimmedAndTheRunCommandDecides()
    {
        AssistantMessageViewModel call(AssistantCall(QStringLiteral("c"), QStringLiteral("n"), QString()), QString());
        Outcome outcome;
        auto task = waitFor(call, {}, outcome);
        // The command is run by method name through the meta-object system. The waiter must not
        // resume inside that call, hence the check before the polling.
        QMetaObject::invokeMethod(call.runCommand(), "execute");
        QVERIFY(!outcome.done);
        QTRY_VERIFY(outcome.done);
        QCOMPARE(outcome.decision, std::make_pair(QString(), true));

        AssistantMessageViewModel other(AssistantCall(QStringLiteral("c"), QStringLiteral("n"), QString()), QString());
        // Here the decision comes before the wait. The spaces and the line end around the note are
        // dropped, and those between its words stay.
        other.Decide(false, QStringLiteral("  use fewer rows \n"));
        Outcome noted;
        auto third = waitFor(other, {}, noted);
        QTRY_VERIFY(noted.done);
        QCOMPARE(noted.decision, std::make_pair(QStringLiteral("use fewer rows"), false));
    }

    void cancellingTheWaitLeavesTheDecisionOpen()
    {
        AssistantMessageViewModel call(AssistantCall(QStringLiteral("c"), QStringLiteral("n"), QString()), QString());
        core::CancellationSource source;
        Outcome outcome;
        auto task = waitFor(call, source.token(), outcome);
        QVERIFY(call.isPending());
        // Cancelling ends this wait with OperationCancelled but decides nothing. The message is
        // then no longer pending, although it is still undecided.
        source.cancel();
        QTRY_VERIFY(outcome.done);
        QVERIFY(outcome.cancelled);
        QVERIFY(!call.isPending());

        Outcome later;
        // A new wait makes the message pending again, and Run now gives the first decision.
        auto second = waitFor(call, {}, later);
        QVERIFY(call.isPending());
        call.Run();
        QTRY_VERIFY(later.done);
        QCOMPARE(later.decision, std::make_pair(QString(), true));
    }
};

// The view models need no window here, but resumed waits need an event loop, so the tests run with
// a core application.
QTEST_GUILESS_MAIN(AssistantMessageTest)
#include "assistantmessage_qtest.moc"

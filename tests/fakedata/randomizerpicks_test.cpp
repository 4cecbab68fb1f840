/*
 * Tests how Randomizer turns raw draws into picks, shuffles, enum values and filled masks, and how
 * its draws behave under the shared lock. Where an exact result matters, a ScriptedSource supplies
 * the offsets and the test compares both the value and the recorded calls; elsewhere a fixed seed
 * is used and a property is checked over many draws. The concurrency tests set threads against
 * Locker() and Hold. The last test swaps the generator behind Seed(), which is shared by the
 * process, so it has to put the old one back.
 */
#include "fakedata/randomizer.h"

#include "scriptedsource.h"

#include <gtest/gtest.h>

#include <QtCore/QHashFunctions>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace vintrell::fakedata;
using vintrell::core::ArgumentError;
using vintrell::fakedata::testing::ScriptedSource;

namespace {

enum class Color { Red, Green, Blue };

} // namespace

// A specialization has to stand in a namespace that encloses the template, so the unnamed
// namespace is closed before this one and opened again after it.
template <>
struct vintrell::fakedata::EnumMembers<Color>
{
    // The order matters to the tests: a drawn index counts along this array, so index 1 of the
    // full set is Green.
    static constexpr std::array Members{
        std::pair{Color::Red, std::string_view("Red")},
        std::pair{Color::Green, std::string_view("Green")},
        std::pair{Color::Blue, std::string_view("Blue")},
    };
};

namespace {

struct Scripted
{
    // Must be declared before random, whose initializer reads it. Both share the source, so a test
    // can still set offsets and read calls after the Randomizer is built.
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    Randomizer random{source};
};

// Runs f and compares the argument name and message of the ArgumentError it throws. A normal
// return is recorded as a failure without ending the test, and an exception of another type leaves
// the helper and is reported by the test framework.
template <typename F>
void expectArgumentError(F f, const char *argument, const char *message)
{
    try {
        f();
        ADD_FAILURE() << "no failure";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.argument(), QString::fromUtf8(argument));
        EXPECT_EQ(e.message(), QString::fromUtf8(message));
    }
}

TEST(RandomizerPicks, EmptyCollectionsFailWithTheirOwnMessages)
{
    Randomizer r(1);
    expectArgumentError([&] { r.ArrayElement(std::vector<int>{}); }, "array",
                        "The array is empty. There are no items to select.");
    expectArgumentError([&] { r.ListItem(QList<int>{}); }, "list", "The list is empty. There are no items to select.");
    expectArgumentError([&] { r.CollectionItem(std::set<int>{}); }, "collection",
                        "The collection is empty. There are no items to select.");
    // The text pick draws first and then finds no element at the drawn index.
    Scripted s;
    EXPECT_THROW(s.random.ArrayElement(std::optional<QStringList>(QStringList{})), ArgumentError);
    EXPECT_EQ(s.source->calls, QStringList{"range(0,0)"});
}

TEST(RandomizerPicks, AbsentTextArrayStandsForABC)
{
    Randomizer r(2);
    std::set<QString> seen;
    for (int i = 0; i < 60; ++i)
        seen.insert(r.ArrayElement(std::nullopt));
    EXPECT_EQ(seen, (std::set<QString>{"a", "b", "c"}));
}

TEST(RandomizerPicks, PicksTheElementAtTheDrawnIndex)
{
    Scripted s;
    // One offset is used per draw and added to the lower bound: 2 picks "r", 1 picks "q", and 0
    // picks the first element of the set, which iterates as 3, 5, 9 whatever order it was written
    // in.
    s.source->rangeOffsets = {2, 1, 0};
    EXPECT_EQ(s.random.ArrayElement(std::vector<QString>{"p", "q", "r"}), "r");
    EXPECT_EQ(s.random.ListItem(QStringList{"p", "q", "r"}), "q");
    EXPECT_EQ(s.random.CollectionItem(std::set<int>{9, 3, 5}), 3); // skips 0 in iteration order
}

TEST(RandomizerPicks, ArrayElementsGivesDistinctElementsAndChecksCount)
{
    Randomizer r(3);
    const QList<int> five{1, 2, 3, 4, 5};
    // Collects the sizes seen when no count is given. The comparison below is exact, so the 200
    // rounds must reach each size from 0 to 4 as well as stay within them.
    std::set<qsizetype> sizes;
    for (int i = 0; i < 200; ++i) {
        const QList<int> picked = r.ArrayElements(five);
        sizes.insert(picked.size());
        EXPECT_EQ(std::set<int>(picked.begin(), picked.end()).size(), static_cast<std::size_t>(picked.size()));
    }
    EXPECT_EQ(sizes, (std::set<qsizetype>{0, 1, 2, 3, 4})); // never all five
    EXPECT_EQ(r.ArrayElements(five, 5).size(), 5);
    try {
        r.ListItems(five, 6);
        FAIL();
    } catch (const ArgumentOutOfRangeError &e) {
        EXPECT_EQ(e.argument(), "count");
        EXPECT_EQ(e.actualValue(), QString("6"));
    }
    // A negative count gives an empty list, while a count above the size throws.
    EXPECT_TRUE(r.ArrayElements(five, -2).isEmpty());
}

TEST(RandomizerShuffle, SwapsTheTakenSlotWithTheNextPosition)
{
    // Always drawing the last index: c is given, its slot takes a, then a, then b.
    Scripted s;
    s.source->rangeOffsets = {2, 1, 0};
    const auto order = s.random.Shuffle(QStringList{"a", "b", "c"}).ToVector();
    EXPECT_EQ(order, (std::vector<QString>{"c", "a", "b"}));
    // The lower bound moves up by one per element, so a position already used up cannot be drawn
    // again, and three elements cost three draws.
    EXPECT_EQ(s.source->calls, (QStringList{"range(0,3)", "range(1,3)", "range(2,3)"}));
}

TEST(RandomizerShuffle, IsLazyAndStartsAfreshOnEachWalk)
{
    Scripted s;
    // Keeps the sequence without walking it. Each ToVector() below makes six draws of its own,
    // hence 12 calls, and the two walks may differ in order but not in content.
    const auto seq = s.random.Shuffle(std::vector<int>{1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(s.source->calls.isEmpty());
    const auto first = seq.ToVector();
    const auto second = seq.ToVector();
    EXPECT_EQ(s.source->calls.size(), 12);
    for (const auto &walk : {first, second}) {
        auto sorted = walk;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    }
    int walked = 0;
    for (int v : seq) {
        (void)v;
        // Leaving the loop here, before the iterator advances, means the third element is not
        // drawn: 12 calls become 14.
        if (++walked == 2)
            break;
    }
    EXPECT_EQ(s.source->calls.size(), 14);
}

TEST(RandomizerWeighted, FirstIntervalHoldingTheDrawWins)
{
    // The weights are laid end to end as intervals. With {0.5, 0.5} the first ends at 0.5 and the
    // second at 1.0, so a draw of 0.6 passes the first and gives item 2. Items are numbered from
    // 1.
    struct Case
    {
        double draw;
        QList<float> weights;
        int expected;
    };
    const Case cases[] = {
        {0.5, {0.5f, 0.5f}, 1},        // exactly on the border: the first interval
        {0.6, {0.5f, 0.5f}, 2},
        {0.0, {0.0f, 0.2f, 0.8f}, 1},  // 0 lies in the empty first interval [0, 0]
        {0.95, {0.1f, 0.1f, 0.1f}, 3}, // no interval holds it: the last item
    };
    for (const Case &c : cases) {
        Scripted s;
        s.source->doubles = {c.draw};
        QList<int> items;
        for (int i = 1; i <= c.weights.size(); ++i)
            items << i;
        EXPECT_EQ(s.random.WeightedRandom(items, c.weights), c.expected) << c.draw;
    }
    Randomizer r(1);
    // Two empty lists have equal lengths, so the length check passes and the result is a
    // default-constructed value instead of an error.
    EXPECT_EQ(r.WeightedRandom(QList<QString>{}, QList<float>{}), QString());
    try {
        r.WeightedRandom(QList<int>{1, 2}, QList<float>{1.0f});
        FAIL();
    } catch (const ArgumentOutOfRangeError &e) {
        EXPECT_EQ(e.message(), "items.Length and weights.Length must be the same.");
    }
}

TEST(RandomizerEnum, DrawsOverDeclaredNamesLessTheExcluded)
{
    Scripted s;
    // Offset 1 of Red, Green, Blue gives Green. With Red excluded the candidates are Green and
    // Blue, so offset 0 gives Green again, and the recorded upper bound falls from 3 to 2.
    s.source->rangeOffsets = {1, 0};
    EXPECT_EQ(s.random.Enum<Color>(), Color::Green);
    EXPECT_EQ(s.random.Enum<Color>({Color::Red}), Color::Green);
    EXPECT_EQ(s.source->calls, (QStringList{"range(0,3)", "range(0,2)"}));

    Randomizer r(1);
    for (int i = 0; i < 50; ++i)
        EXPECT_NE(r.Enum<Color>({Color::Blue}), Color::Blue);
    expectArgumentError([&] { r.Enum<Color>({Color::Red, Color::Green, Color::Blue}); }, "exclude",
                        "There are no values after exclusion to choose from.");
}

TEST(RandomizerEnum, EnumValuesChecksTheCount)
{
    Randomizer r(4);
    auto values = r.EnumValues<Color>(2, {Color::Green});
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<Color>{Color::Red, Color::Blue}));
    // Two values remain once Green is excluded, so 3 is one too many and -1 is below zero; both
    // are refused with the same message.
    for (int count : {3, -1}) {
        try {
            r.EnumValues<Color>(count, {Color::Green});
            FAIL();
        } catch (const ArgumentOutOfRangeError &e) {
            EXPECT_EQ(e.argument(), "count");
            EXPECT_EQ(e.actualValue(), QString::number(count));
            EXPECT_EQ(e.message(), QString("The count parameter is %1 and the calculated set of enums has a length of 2. "
                                           "It is impossible to pick %1 enums from a list of 2.")
                                       .arg(count));
        }
    }
}

TEST(RandomizerMasks, ReplaceKeepsOtherCharactersAndFillsMarkedOnes)
{
    Randomizer r(8);
    const QString mask = "ab#-?*:*x";
    for (int i = 0; i < 100; ++i) {
        const QString out = r.Replace(mask);
        ASSERT_EQ(out.size(), mask.size());
        for (qsizetype k = 0; k < mask.size(); ++k) {
            const QChar m = mask[k];
            const QChar c = out[k];
            if (m == u'#')
                EXPECT_TRUE(c >= u'0' && c <= u'9');
            else if (m == u'?')
                EXPECT_TRUE(c >= u'A' && c <= u'Z');
            else if (m == u'*')
                EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'));
            else
                EXPECT_EQ(c, m);
        }
    }
}

TEST(RandomizerMasks, StarCoinChoosesLetterOnOneAndDigitOnZero)
{
    Scripted s;
    // Each star takes two draws, first the coin and then the symbol. Coin 1 leads to a letter,
    // where offset 25 is Z; coin 0 leads to a digit, where offset 7 is 7.
    s.source->rangeOffsets = {1, 25, 0, 7};
    EXPECT_EQ(s.random.Replace("*"), "Z");
    EXPECT_EQ(s.random.Replace("*"), "7");
    EXPECT_EQ(s.source->calls, (QStringList{"range(0,2)", "range(0,26)", "range(0,2)", "range(0,10)"}));
}

TEST(RandomizerMasks, ReplaceSymbolsCallsTheFunctionPerSymbol)
{
    Randomizer r(1);
    int calls = 0;
    // The counter rises before it is used, so the three symbols become 1, 2 and 3 from left to
    // right.
    const QString out = r.ReplaceSymbols("a^b^^", u'^', [&] { return QChar(u'0' + ++calls); });
    EXPECT_EQ(out, "a1b23");
    EXPECT_EQ(r.ReplaceNumbers("x@y", u'@').size(), 3);
}

TEST(RandomizerConcurrency, SeededSequencesRepeatWhileOtherThreadsDraw)
{
    // Builds its own generator on each call, so the runs share no random state and have to agree
    // even while other threads are drawing.
    auto sequence = [] {
        Randomizer r(42);
        std::vector<int> out;
        for (int i = 0; i < 2000; ++i)
            out.push_back(r.Number(0, 1000000));
        return out;
    };
    const std::vector<int> expected = sequence();
    std::atomic<bool> stop{false};
    std::vector<std::thread> noise;
    for (int t = 0; t < 3; ++t) {
        noise.emplace_back([&] {
            Randomizer shared; // the process-wide unseeded generator
            while (!stop)
                shared.Bytes(8);
        });
    }
    std::vector<int> a, b;
    std::thread ta([&] { a = sequence(); });
    std::thread tb([&] { b = sequence(); });
    ta.join();
    tb.join();
    // Set only after both sequences have finished, so the noise threads keep drawing for as long
    // as the sequences run. It must come before the joins below, which would otherwise wait
    // forever.
    stop = true;
    for (auto &t : noise)
        t.join();
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
}

TEST(RandomizerConcurrency, LockIsReentrant)
{
    Randomizer r(1);
    // Number() locks the same mutex while this guard holds it, so a lock that a thread could not
    // take twice would hang here.
    std::lock_guard outer(Randomizer::Locker());
    const int v = r.Number(1, 3); // takes the lock again on this thread
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 3);
}

// One row's worth of draws: every primitive and composites built on them.
std::vector<qint64> rowOfDraws(Randomizer &r)
{
    std::vector<qint64> out;
    out.push_back(r.Number(0, 1000000));
    out.push_back(r.Number(INT_MIN, INT_MAX));
    out.push_back(qint64(r.Double() * 1e15));
    out.push_back(r.Long(-5, 1000000000000LL));
    out.push_back(qint64(r.Decimal(vintrell::core::Decimal(0), vintrell::core::Decimal(1000)).hash()));
    out.push_back(qint64(qHash(r.Bytes(16))));
    out.push_back(qint64(qHash(r.Replace("?#-####"))));
    auto shuffled = r.Shuffle(std::vector<int>{1, 2, 3, 4, 5});
    // Takes just the first shuffled element, which leaves the lazy walk unfinished and so covers a
    // shuffle that is broken off within a hold.
    out.push_back(*shuffled.begin());
    return out;
}

TEST(RandomizerConcurrency, HeldDrawsGiveTheSameValuesAsUnheldOnes)
{
    Randomizer plain(7);
    Randomizer held(7);
    for (int row = 0; row < 200; ++row) {
        // Drawn before the hold begins, so these values come from the path that locks per draw.
        // Both generators run on from row to row, so a hold that used up one draw too many or too
        // few would also upset the rows after it.
        const std::vector<qint64> expected = rowOfDraws(plain);
        const Randomizer::Hold hold;
        if (row % 2 == 0) {
            EXPECT_EQ(rowOfDraws(held), expected) << "row " << row;
        } else {
            const Randomizer::Hold nested; // holds nest
            EXPECT_EQ(rowOfDraws(held), expected) << "row " << row;
        }
    }
}

TEST(RandomizerConcurrency, AHoldMakesOtherThreadsDrawsWaitUntilItEnds)
{
    using namespace std::chrono_literals;
    std::atomic<bool> drawn{false};
    // Kept on the heap so that reset() can end the hold in the middle of the test, before the
    // other thread is joined. Joining first would deadlock, since that thread waits for the lock.
    auto outer = std::make_unique<Randomizer::Hold>();
    {
        const Randomizer::Hold inner;
    } // the outer hold still holds the lock
    std::thread other([&] {
        Randomizer r(3);
        r.Number(0, 9);
        drawn = true;
    });
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(drawn);
    outer.reset();
    other.join();
    EXPECT_TRUE(drawn);
}

TEST(RandomizerConcurrency, AfterItsHoldsEndAThreadTakesTheLockPerDrawAgain)
{
    using namespace std::chrono_literals;
    const auto waitFor = [](const std::atomic<bool> &flag) {
        while (!flag)
            std::this_thread::sleep_for(1ms);
    };
    std::atomic<bool> holdsEnded{false};
    std::atomic<bool> ownerLocked{false};
    std::atomic<bool> release{false};
    std::atomic<bool> drawn{false};
    // The flags fix the order: the drawer finishes its holds, the owner takes the lock, and only
    // then does the drawer draw again. If the drawer still believed it held the lock, that draw
    // would go through at once and set drawn too early.
    std::thread drawer([&] {
        Randomizer r(5);
        {
            const Randomizer::Hold outer;
            const Randomizer::Hold inner;
            r.Number(0, 9);
        }
        holdsEnded = true;
        waitFor(ownerLocked);
        r.Number(0, 9); // must wait for the owner
        drawn = true;
    });
    std::thread owner([&] {
        waitFor(holdsEnded);
        std::lock_guard lock(Randomizer::Locker());
        ownerLocked = true;
        waitFor(release);
    });
    waitFor(ownerLocked);
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(drawn);
    release = true;
    owner.join();
    drawer.join();
    EXPECT_TRUE(drawn);
}

TEST(RandomizerSeed, ReplacingTheSharedGeneratorAffectsLaterRandomizersOnly)
{
    auto saved = Randomizer::Seed();
    Randomizer before;
    auto scripted = std::make_shared<ScriptedSource>();
    // Seed() returns a reference, so this replaces the shared generator itself. before took its
    // source when it was built and keeps it, which is why only the draw made by after is recorded.
    Randomizer::Seed() = scripted;
    Randomizer after;
    before.Number(0, 5);
    after.Number(0, 5);
    Randomizer::Seed() = saved;
    EXPECT_EQ(scripted->calls.size(), 1);
}

} // namespace

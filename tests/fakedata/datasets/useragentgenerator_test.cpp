/*
 * Fixes each random draw with a scripted source, so that exact texts and, for browsers and
 * versions, the log of draws can be pinned. Whole agents vary too much for that and are matched
 * against a pattern per browser and system, over seeded randomizers. The last test goes through
 * the Internet data set and checks that its agents follow the randomizer set last.
 */
#include "fakedata/datasets/useragentgenerator.h"

#include "fakedata/datasets/internet.h"
#include "fakedata/errors.h"

#include "tests/fakedata/datasettesting.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::testing;

namespace {

// Member order matters: the initializer of random hands source to scriptedRandomizer, which fills
// it, so source must be constructed first. The callback reads random through this, so a Generator
// must stay where it was built; a copy would still draw from the original.
struct Generator
{
    std::shared_ptr<ScriptedSource> source;
    std::shared_ptr<Randomizer> random = scriptedRandomizer(source);
    UserAgentGenerator agents{[this]() -> Randomizer & { return *random; }};
};

TEST(UserAgentGenerator, BrowserIsDrawnByWeightAndPastTheSumIsOpera)
{
    struct Case
    {
        double draw;
        const char *browser;
    };
    // Intervals: chrome up to 0.4513, iexplorer to 0.7261, firefox to 0.9199, safari to 0.9818,
    // opera to 0.9975; a draw above the sum still gives the last name.
    const std::vector<Case> cases{{0.0, "chrome"},  {0.45, "chrome"},  {0.46, "iexplorer"}, {0.8, "firefox"},
                                  {0.95, "safari"}, {0.99, "opera"}, {0.9999, "opera"}};
    for (const Case &c : cases) {
        // A new generator per case keeps the log to this one pick, so the check below proves that
        // choosing a browser costs a single double.
        Generator g;
        g.source->doubles = {c.draw};
        EXPECT_EQ(g.agents.RandomBrowser(), c.browser) << c.draw;
        EXPECT_EQ(g.source->calls, QStringList{"double"});
    }
}

TEST(UserAgentGenerator, SystemAndProcessorFollowTheirRows)
{
    struct Case
    {
        const char *browser;
        double draw;
        const char *os;
    };
    // Draws near the ends show how the rows differ: 0.99 gives lin for chrome but still win for
    // iexplorer, and 0.01 gives win for safari while 0.5 already gives mac.
    const std::vector<Case> cases{{"chrome", 0.5, "win"},   {"chrome", 0.95, "mac"}, {"chrome", 0.99, "lin"},
                                  {"safari", 0.01, "win"},  {"safari", 0.5, "mac"},  {"iexplorer", 0.99, "win"},
                                  {"opera", 0.93, "mac"},   {"opera", 0.97, "lin"},  {"firefox", 0.995, "lin"}};
    for (const Case &c : cases) {
        Generator g;
        g.source->doubles = {c.draw};
        EXPECT_EQ(g.agents.RandomOS(c.browser), c.os) << c.browser << " " << c.draw;
    }
    Generator g;
    // One queue feeds the six calls in order, so calls and script must be changed together. The
    // close pair 0.485 and 0.495 falls on two sides of a boundary in the mac row.
    g.source->doubles = {0.2, 0.7, 0.485, 0.495, 0.6, 0.8};
    EXPECT_EQ(g.agents.RandomProc("lin"), "i686");
    EXPECT_EQ(g.agents.RandomProc("lin"), "x86_64");
    EXPECT_EQ(g.agents.RandomProc("mac"), "PPC");
    EXPECT_EQ(g.agents.RandomProc("mac"), "U; Intel");
    EXPECT_EQ(g.agents.RandomProc("win"), "WOW64");
    EXPECT_EQ(g.agents.RandomProc("win"), "Win64");
}

TEST(UserAgentGenerator, VersionStringsDrawTheirPartsInOrder)
{
    struct Case
    {
        const char *type;
        const char *dot;
        std::deque<long long> offsets;
        QStringList calls;
        const char *text;
    };
    // Each offset is added to the lower bound of its range, whose upper bound is exclusive. For
    // net that is 1+2, 0+3, 10000+4 and 0+5, giving 3.3.10004.5. Parts without a logged draw are
    // fixed, such as the leading 10 of osx. Offset 99 for chrome reaches 899, the last value below
    // 900.
    const std::vector<Case> cases{
        {"net", ".", {2, 3, 4, 5}, {"range(1,5)", "range(0,10)", "range(10000,100000)", "range(0,10)"}, "3.3.10004.5"},
        {"nt", ".", {1, 2}, {"range(5,7)", "range(0,4)"}, "6.2"},
        {"trident", ".", {4, 1}, {"range(3,8)", "range(0,2)"}, "7.1"},
        {"osx", "_", {5, 9}, {"range(5,11)", "range(0,10)"}, "10_10_9"},
        {"chrome", ".", {0, 99}, {"range(13,40)", "range(800,900)"}, "13.0.899.0"},
        {"presto", ".", {30}, {"range(160,191)"}, "2.9.190"},
        {"presto2", ".", {1}, {"range(10,13)"}, "11.00"},
        {"safari", ".", {7, 2, 0}, {"range(531,539)", "range(0,3)", "range(0,3)"}, "538.2.0"},
    };
    for (const Case &c : cases) {
        Generator g;
        g.source->rangeOffsets = c.offsets;
        EXPECT_EQ(g.agents.VersionString(c.type, c.dot), c.text) << c.type;
        EXPECT_EQ(g.source->calls, c.calls) << c.type;
    }
    Generator g;
    try {
        g.agents.VersionString("mosaic");
        FAIL() << "an unknown kind was accepted";
    } catch (const ArgumentOutOfRangeError &e) {
        EXPECT_EQ(e.message(), "type is not valid.");
    }
}

TEST(UserAgentGenerator, AgentsHaveTheShapeOfTheirBrowser)
{
    struct Case
    {
        const char *browser;
        const char *os;
        const char *shape;
    };
    // Back-references tie two places of one agent together: for firefox on win, group 3 is the
    // major number after rv: and must return after Firefox/; for chrome the AppleWebKit version
    // must return after Safari/. The iexplorer case asks for mac but accepts only Windows shapes.
    const std::vector<Case> cases{
        {"firefox", "win", R"(^Mozilla/5\.0 \(Windows NT [56]\.[0-3](; (WOW64|Win64))?; rv:(\d+)\.\d\) Gecko/20100101 Firefox/\3\.\d\.\d$)"},
        {"firefox", "mac", R"(^Mozilla/5\.0 \(Macintosh; (U; )?(Intel|PPC) Mac OS X 10\.\d+\.\d; rv:(\d+)\.\d\) Gecko/20100101 Firefox/\3\.\d\.\d$)"},
        {"firefox", "lin", R"(^Mozilla/5\.0 \(X11; Linux (i686|x86_64); rv:(\d+)\.\d\) Gecko/20100101 Firefox/\2\.\d\.\d$)"},
        {"chrome", "mac", R"(^Mozilla/5\.0 \(Macintosh; (U; )?(Intel|PPC) Mac OS X 10_\d+_\d\) AppleWebKit/(53\d\.\d\.\d) \(KHTML, like Gecko\) Chrome/\d\d\.0\.8\d\d\.0 Safari/\3$)"},
        {"chrome", "win", R"(^Mozilla/5\.0 \(Windows; U; Windows NT [56]\.[0-3]\) AppleWebKit/(53\d\.\d\.\d) \(KHTML, like Gecko\) Chrome/\d\d\.0\.8\d\d\.0 Safari/\1$)"},
        {"chrome", "lin", R"(^Mozilla/5\.0 \(X11; Linux (i686|x86_64)\) AppleWebKit/(53\d\.\d\.\d) \(KHTML, like Gecko\) Chrome/\d\d\.0\.8\d\d\.0 Safari/\2$)"},
        {"opera", "win", R"(^Opera/\d+\.\d+ \(Windows NT [56]\.[0-3]; U; [A-Z]{2}\) Presto/2\.9\.1[6-9]\d Version/1[0-2]\.00$)"},
        {"opera", "lin", R"(^Opera/\d+\.\d+ \(X11; Linux (i686|x86_64); U; [A-Z]{2}\) Presto/2\.9\.1[6-9]\d Version/1[0-2]\.00$)"},
        {"opera", "mac", R"(^Opera/\d+\.\d+ \(Macintosh; Intel Mac OS X 10\.\d+\.\d U; [A-Z]{2}\) Presto/2\.9\.1[6-9]\d Version/1[0-2]\.00$)"},
        {"safari", "mac", R"(^Mozilla/5\.0 \(Macintosh; (U; )?(Intel|PPC) Mac OS X 10_\d+_\d rv:[2-6]\.0; [A-Z]{2}\) AppleWebKit/(53\d\.\d\.\d) \(KHTML, like Gecko\) Version/[4-7]\.[01]\.\d+ Safari/\3$)"},
        {"safari", "win", R"(^Mozilla/5\.0 \(Windows; U; Windows NT [56]\.[0-3]\) AppleWebKit/(53\d\.\d\.\d) \(KHTML, like Gecko\) Version/[4-7]\.[01]\.\d+ Safari/\1$)"},
        {"iexplorer", "mac", R"(^Mozilla/5\.0 (\(compatible; MSIE (7|8|9|10)\.0; Windows NT [56]\.[0-3]; Trident/[3-7]\.[01](; \.NET CLR [1-4]\.\d\.\d{5}\.\d)?\)|\(Windows NT 6\.[1-3]; Trident/7\.0; (Touch; )?rv:11\.0\) like Gecko)$)"},
    };
    for (const Case &c : cases) {
        for (int seed = 0; seed < 60; ++seed) {
            auto random = std::make_shared<Randomizer>(seed);
            UserAgentGenerator agents([&random]() -> Randomizer & { return *random; });
            const QString agent = agents.BrowserAgent(c.browser, c.os);
            EXPECT_TRUE(QRegularExpression(c.shape).match(agent).hasMatch()) << agent.toStdString();
        }
    }
    Generator g;
    // An unknown browser gives an empty text here, whereas an unknown version kind throws.
    EXPECT_EQ(g.agents.BrowserAgent("lynx", "lin"), "");
}

TEST(UserAgentGenerator, LanguagesAreTheNinetySixCodes)
{
    const QStringList &codes = UserAgentGenerator::Languages();
    ASSERT_EQ(codes.size(), 96);
    EXPECT_EQ(codes.first(), "AB");
    EXPECT_EQ(codes.last(), "ZH");
    Generator g;
    // Offset 21 selects the language; the revision, asked for with 2, takes the other two and
    // writes a dot before each.
    g.source->rangeOffsets = {21, 1, 3};
    EXPECT_EQ(g.agents.RandomLanguage(), "EN");
    EXPECT_EQ(g.agents.RandomRevision(2), ".1.3");
}

TEST(UserAgentGenerator, InternetAgentsFollowTheInternetRandomizer)
{
    datasets::Internet first;
    datasets::Internet second;
    // Equal seeds in two separate randomizers: with a shared one, the second data set would go on
    // where the first stopped instead of repeating its draws.
    first.SetRandom(std::make_shared<Randomizer>(77));
    second.SetRandom(std::make_shared<Randomizer>(77));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(first.UserAgent(), second.UserAgent());
    // A replaced randomizer is the one the generator draws from next.
    std::shared_ptr<ScriptedSource> source;
    // The agents made above have already used the old randomizer, so a generator that held on to
    // it would leave this new log empty.
    first.SetRandom(scriptedRandomizer(source));
    first.UserAgent();
    EXPECT_FALSE(source->calls.isEmpty());
    EXPECT_EQ(source->calls.first(), "double");
}

} // namespace

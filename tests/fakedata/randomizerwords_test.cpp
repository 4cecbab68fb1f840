/*
 * Tests the word methods of Randomizer: the shape and number of the words, the data set behind a
 * given source index, and repeatability for a seed. A scripted source forces the choice of data
 * set, and the word is then looked up in that locale list. The last test draws through Faker
 * objects of different locales, also on several threads, and expects the same words from each.
 */
#include "fakedata/randomizer.h"

#include "fakedata/faker.h"

#include "datasettesting.h"
#include "onthreads.h"

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using vintrell::fakedata::testing::ScriptedSource;
using vintrell::fakedata::testing::runOnThreads;

namespace {

TEST(RandomizerWords, WordsGiveOneToThreeWordsOfTheSources)
{
    Randomizer random(2024);
    for (int i = 0; i < 300; ++i) {
        const QString words = random.Words();
        EXPECT_FALSE(words.startsWith(u' '));
        EXPECT_FALSE(words.endsWith(u' '));
        EXPECT_FALSE(words.contains(QStringLiteral("  "))) << words.toStdString();
    }
    EXPECT_EQ(random.WordsArray(4).size(), 4);
    EXPECT_TRUE(random.WordsArray(0).isEmpty());
    const int n = random.WordsArray(2, 5).size();
    EXPECT_GE(n, 2);
    EXPECT_LE(n, 5);
}

TEST(RandomizerWords, EachSourceIndexGivesItsDataSetsWord)
{
    // Index 27 is the job type, 18 the transaction type, 14 a country: the pick draws first,
    // then the source's own pick.
    struct Case
    {
        int index;
        const char *category;
        const char *path;
    };
    for (const Case c : {Case{27, "name", "title.job"}, Case{18, "finance", "transaction_type"},
                         Case{14, "address", "country"}, Case{20, "hacker", "noun"}}) {
        std::shared_ptr<ScriptedSource> source;
        auto random = vintrell::fakedata::testing::scriptedRandomizer(source);
        // Only the first draw is scripted, the one that chooses the source. The test therefore
        // does not expect a particular word, only one that belongs to the list.
        source->rangeOffsets = {c.index};
        const QString word = random->Word();
        EXPECT_EQ(source->calls.value(0), "range(0,28)");
        // One draw for the source and one for the word within it; a third would shift the values
        // that follow for a given seed.
        EXPECT_EQ(vintrell::fakedata::testing::rangeDraws(source->calls), 2) << c.index;
        EXPECT_TRUE(vintrell::fakedata::testing::localeList(c.category, c.path).contains(word))
            << c.index << " " << word.toStdString();
    }
}

TEST(RandomizerWords, SameSeedSameWordsWhateverTheHubLocale)
{
    // Each run builds its own Faker and a Randomizer with the same seed, so the locale is the only
    // thing that differs between runs.
    const auto run = [](const char *locale) {
        Faker faker(QString::fromLatin1(locale));
        faker.SetRandom(std::make_shared<Randomizer>(515));
        QStringList words;
        for (int i = 0; i < 100; ++i)
            words << faker.Random()->Words();
        return words;
    };
    const QStringList expected = run("en");
    EXPECT_EQ(run("ja"), expected);
    for (const QStringList &r : runOnThreads(3, [&run] { return run("de"); }))
        EXPECT_EQ(r, expected);
}

} // namespace

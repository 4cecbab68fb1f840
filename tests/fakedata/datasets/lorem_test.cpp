/*
 * Tests the placeholder-text generator for exact draws, bounds and repeatability. The draw and
 * error tests use a Lorem fed from a fixed word list, whose random source is scripted: queued
 * offsets are consumed in order and added to the low end of the requested range, and requests are
 * recorded as text such as "range(0,4)". That pins both the text and the order of draws. The shape
 * and repeatability tests use the real word lists with seeded randomizers instead.
 */
#include "fakedata/datasets/lorem.h"

#include "fakedata/errors.h"
#include "fakedata/randomizer.h"

#include "tests/fakedata/onthreads.h"
#include "tests/fakedata/scriptedsource.h"

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;
using vintrell::fakedata::testing::ScriptedSource;
using vintrell::fakedata::testing::runOnThreads;

namespace {

// A Lorem over a fixed word list, so draws map to known words: index i is words[i].
class FixtureLorem : public Lorem
{
public:
    explicit FixtureLorem(QStringList words) : m_words(std::move(words))
    {
        source = std::make_shared<ScriptedSource>();
        SetRandom(std::make_shared<Randomizer>(source));
    }
    using DataSet::Get;
    // The using-declaration keeps the base overloads of Get visible, which this override would
    // otherwise hide. Only lorem/words is replaced; other lookups still reach the real data.
    BValuePtr Get(const QString &category, const QString &path) const override
    {
        if (category != QStringLiteral("lorem") || path != QStringLiteral("words"))
            return DataSet::Get(category, path);
        auto list = std::make_shared<BArray>();
        for (const QString &w : m_words)
            list->Add(std::make_shared<BValue>(w));
        return list;
    }
    // Shared with the randomizer, so a test can queue offsets and read the recorded calls after
    // construction.
    std::shared_ptr<ScriptedSource> source;

private:
    QStringList m_words;
};

const QStringList kWords{"alpha", "beta", "gamma", "delta"};

TEST(LoremDraws, EachMethodMakesItsDrawsInOrder)
{
    struct Case
    {
        const char *name;
        std::function<QString(Lorem &)> call;
        std::vector<long long> offsets;
        QString expected;
        QStringList calls;
    };
    const QString words = "range(0,4)";
    // Offsets count from the low end. In "sentences", 0 on range(2,7) asks for 2 sentences, 0 on
    // range(3,11) for 3 words, then 0, 0, 1 pick alpha alpha beta; the next 1 on range(3,11) asks
    // for 4 words. In "sentence with range", 1 on range(0,3) is added to the minimum 1 to give 2
    // words.
    const Case cases[] = {
        {"word", [](Lorem &l) { return l.Word(); }, {2}, "gamma", {words}},
        {"words", [](Lorem &l) { return l.Words(3).join(','); }, {0, 3, 1}, "alpha,delta,beta", {words, words, words}},
        {"sentence counted", [](Lorem &l) { return l.Sentence(2); }, {1, 0}, "Beta alpha.", {words, words}},
        {"sentence drawn", [](Lorem &l) { return l.Sentence(); }, {0, 3, 2, 1}, "Delta gamma beta.",
         {"range(3,11)", words, words, words}},
        {"sentence with range", [](Lorem &l) { return l.Sentence(1, 2); }, {1, 0, 3}, "Alpha delta.",
         {"range(0,3)", words, words}},
        {"letter", [](Lorem &l) { return l.Letter(2); }, {1, 3, 0, 4}, "aa",
         {words, "range(0,4)", words, "range(0,5)"}},
        {"sentences", [](Lorem &l) { return l.Sentences(std::nullopt, "|"); }, {0, 0, 0, 0, 1, 1, 0, 0, 2, 3},
         "Alpha alpha beta.|Alpha alpha gamma delta.",
         {"range(2,7)", "range(3,11)", words, words, words, "range(3,11)", words, words, words, words}},
        {"paragraph", [](Lorem &l) { return l.Paragraph(1); }, {0, 0, 3, 2, 1}, "Delta gamma beta.",
         {"range(0,4)", "range(3,11)", words, words, words}},
        {"text picks a maker", [](Lorem &l) { return l.Text(); }, {0, 2}, "gamma", {"range(0,4)", words}},
        {"slug", [](Lorem &l) { return l.Slug(2); }, {0, 1}, "alpha-beta", {words, words}},
    };
    for (const Case &c : cases) {
        FixtureLorem lorem(kWords);
        lorem.source->rangeOffsets.assign(c.offsets.begin(), c.offsets.end());
        EXPECT_EQ(c.call(lorem), c.expected) << c.name;
        EXPECT_EQ(lorem.source->calls, c.calls) << c.name;
    }
}

TEST(LoremErrors, NoWordsAndEmptyWords)
{
    FixtureLorem lorem(kWords);
    EXPECT_THROW(lorem.Sentence(0), ArgumentOutOfRangeError);
    // The extra count comes from range(0,3), so -3 gives at most -1 words and must throw whatever
    // is drawn.
    EXPECT_THROW(lorem.Sentence(-3, 2), ArgumentOutOfRangeError);
    EXPECT_EQ(lorem.Letter(0), "");
    EXPECT_EQ(lorem.Letter(-1), "");

    // The list holds one empty word, so picking a word works and it is the pick of a letter from
    // it that fails.
    FixtureLorem empty(QStringList{""});
    try {
        empty.Letter(1);
        ADD_FAILURE() << "an empty word has no letter";
    } catch (const vintrell::core::ArgumentError &e) {
        EXPECT_EQ(e.message(), "The array is empty. There are no items to select.");
    }
}

TEST(LoremShapes, SentencesAndParagraphsOfTheEnglishWords)
{
    Lorem lorem;
    lorem.SetRandom(std::make_shared<Randomizer>(77));
    for (int i = 0; i < 200; ++i) {
        const QString five = lorem.Sentence(5);
        EXPECT_EQ(five.split(' ').size(), 5);
        EXPECT_TRUE(five[0].isUpper()) << five.toStdString();
        EXPECT_TRUE(five.endsWith('.'));

        const int words = lorem.Sentence().split(' ').size();
        EXPECT_GE(words, 3);
        EXPECT_LE(words, 10);

        const QString paragraph = lorem.Paragraph(3);
        // Paragraph(3) adds 0 to 3 sentences to its minimum, hence 3 to 6; a ". " stands between
        // sentences but not after the last.
        const int sentences = paragraph.count(QStringLiteral(". ")) + 1;
        EXPECT_GE(sentences, 3) << paragraph.toStdString();
        EXPECT_LE(sentences, 6) << paragraph.toStdString();
        EXPECT_FALSE(paragraph.contains(QStringLiteral("  ")));

        EXPECT_EQ(lorem.Paragraphs(2, "\n").count('\n'), 1);
        const int lines = lorem.Lines().count('\n') + 1;
        EXPECT_GE(lines, 1);
        EXPECT_LE(lines, 5);
        EXPECT_EQ(lorem.Letter(4).size(), 4);
    }
}

TEST(LoremRepeatability, SameSeedSameTextOnEveryThreadAndLocale)
{
    for (const char *locale : {"en", "ru", "ja"}) {
        const auto run = [locale] {
            Lorem lorem(QString::fromLatin1(locale));
            lorem.SetRandom(std::make_shared<Randomizer>(5150));
            QStringList out;
            for (int i = 0; i < 100; ++i)
                out << lorem.Sentence() << lorem.Paragraph(3) << lorem.Words(3).join(' ') << lorem.Text();
            return out;
        };
        // Each run builds its own Lorem and Randomizer from seed 5150, so a difference between
        // threads would come from state shared behind them.
        const QStringList expected = run();
        for (const QStringList &r : runOnThreads(4, run))
            EXPECT_EQ(r, expected) << locale;
    }
}

} // namespace

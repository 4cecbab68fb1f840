/*
 * Checks the conversion of text towards plain Latin letters, along with slugs, joined paths and
 * length clamping. Most checks run from tables of input and expected text, and the trie behind
 * Translate is also tested directly. The conversions differ on letters without a decomposition,
 * such as "Ł" or "Ø": Translate gives a Latin replacement, Slugify removes them, and
 * RemoveDiacritics keeps them. A change to one of them therefore must not be carried over to the
 * others unchecked.
 */
#include "fakedata/errors.h"
#include "fakedata/extensions/extensionsforstring.h"
#include "fakedata/transliterater.h"
#include "fakedata/utils.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vintrell::fakedata;

namespace {

struct TranslateCase
{
    const char16_t *input;
    const char *lang;
    const char16_t *expected;
};

// Where a match spans several units, the result is not the sum of its letters: "лв" as a whole
// gives the currency code BGN, while the "в" in "Медведев" gives v.
const TranslateCase translateCases[] = {
    {u"Jönsson", "sv", u"Jonsson"},          // the language's own letter wins
    {u"Jönsson", "en", u"Joensson"},
    {u"Щукин", "en", u"Shukin"},
    {u"объект", "en", u"obekt"},             // the hard sign is dropped
    {u"Медведев", "en", u"Medvedev"},        // the path towards "ден" fails, "д" is taken
    {u"Тс", "en", u"Ts"},
    {u"лв", "en", u"BGN"},
    {u"15 ден", "en", u"15 MKD"},
    {u"a ∞ b", "de", u"a unendlich b"},
    {u"a ∞ b", "de_AT", u"a infinity b"},   // no entry for that exact code
    {u"Tom & Jerry", "fr", u"Tom et Jerry"},
    {u"ⓐ⑳", "en", u"a20"},
    {u"“x”", "en", u"\"x\""},
    {u"plain ASCII 123", "en", u"plain ASCII 123"},
    {u"", "en", u""},
    {u"Ελλάδα", "en", u"Ellada"},
    {u"ΘΞΨ", "en", u"THKSPS"},
    {u"თბილისი", "en", u"tbilisi"},
    {u"محمد", "en", u"mhmd"},
    {u"۱۲۳", "en", u"123"},
    {u"Łódź", "pl", u"Lodz"},
    {u"Łódź", "en", u"Lodz"},
    {u"Ağrı", "az", u"Agri"},
    {u"Љубљана", "sr", u"Ljubljana"},
    {u"Їжак", "en", u"Yizhak"},
    {u"Đặng", "en", u"Dang"},
    {u"Ærø", "en", u"AEro"},
    {u"5€ ™", "en", u"5EUR (TM)"},
    {u"北京", "en", u"北京"},               // no rule: passes through
    {u"ာ", "en", u"a"},                      // a vowel sign only the second trie knows
    {u"ေါင်", "en", u"aung"},               // five units in one match
    {u"ဦ", "en", u"-u"},
    {u"Aš", "cz", u"As"},                    // "cz" has no language map; the general one applies
    {u"Hôtel", "cs", u"Hotel"},
};

class Translate : public ::testing::TestWithParam<TranslateCase>
{
};

TEST_P(Translate, GivesTheLatinForm)
{
    const TranslateCase &c = GetParam();
    EXPECT_EQ(Transliterater::Translate(QString::fromUtf16(c.input), QString::fromUtf8(c.lang)),
              QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.input).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transliterater, Translate, ::testing::ValuesIn(translateCases));

TEST(Transliterater, WalkTrieTakesTheDeepestValueOnThePath)
{
    Trie root;
    Trie::Insert(root, u"ab", QStringLiteral("X"));
    Trie::Insert(root, u"abcd", QStringLiteral("Y"));
    Trie::Insert(root, u"e", QString()); // the empty text is a value
    struct Case
    {
        const char16_t *input;
        qsizetype start;
        std::optional<QString> value;
        qsizetype used;
    };
    // The used column counts the units consumed from start and is not an end index: "xab" from 1
    // yields 2, not 3.
    const Case cases[] = {
        {u"abcd", 0, QStringLiteral("Y"), 4},
        {u"abcx", 0, QStringLiteral("X"), 2}, // "abc" has no value, fall back to "ab"
        {u"xab", 1, QStringLiteral("X"), 2},
        {u"a", 0, std::nullopt, 0},           // an intermediate node only
        {u"e", 0, QString(), 1},
        {u"z", 0, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        qsizetype used = 0;
        const auto found = Transliterater::WalkTrie(c.start, QStringView(c.input), root, used);
        // An absent value with 0 used means that no rule applies, while "e" gives an empty text
        // with 1 used. The difference lets a caller drop a letter instead of copying it.
        EXPECT_EQ(found, c.value) << QString::fromUtf16(c.input).toStdString();
        EXPECT_EQ(used, c.used);
    }
    EXPECT_EQ(Trie::Find(root, u"abcd"), QStringLiteral("Y"));
    // Unlike WalkTrie, Find wants a value at the end of the exact path and does not fall back to
    // the one at "ab".
    EXPECT_EQ(Trie::Find(root, u"abc"), std::nullopt);
    EXPECT_EQ(Trie::Find(root, u"abx"), std::nullopt);
    // Inserting on a path that already has a value replaces it.
    Trie::Insert(root, u"ab", QStringLiteral("Z"));
    EXPECT_EQ(Trie::Find(root, u"ab"), QStringLiteral("Z"));
}

TEST(Transliterater, EveryLanguageHasAllNineSymbols)
{
    const auto &symbols = Transliterater::SymbolMap();
    // The sizes are fixed numbers, so adding a language or a symbol means changing them here.
    // There are 25 languages with symbols but 11 with a letter map, so a language can be in the
    // first table without being in the second.
    EXPECT_EQ(symbols.size(), 25);
    for (auto it = symbols.cbegin(); it != symbols.cend(); ++it)
        EXPECT_EQ(it->size(), 9) << it.key().toStdString();
    EXPECT_EQ(Transliterater::LangCharMap().size(), 11);
}

TEST(Transliterater, IsSafeFromManyThreadsOnFirstUse)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector does not reallocate under them, and each
    // thread writes only its own element. The index t is captured by value because the loop goes
    // on changing it.
    std::vector<QString> results(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { results[t] = Transliterater::Translate(u"Щукин и Jönsson", "sv"); });
    for (auto &t : threads)
        t.join();
    for (const QString &r : results)
        EXPECT_EQ(r, "Shukin i Jonsson");
}

struct SlugCase
{
    const char16_t *input;
    const char16_t *expected;
};

// Each space becomes its own hyphen, while other unwanted characters vanish without a substitute:
// "x  y!?z" gives "x--yz". Accents are stripped ("è" to "e"), but nothing is transliterated, so
// "Иван" ends up empty.
const SlugCase slugCases[] = {
    {u"Anne Marie O'Neil", u"Anne-Marie-ONeil"},
    {u"Crème brûlée", u"Creme-brulee"},
    {u"Иван", u""},
    {u"a.b_c-d", u"a.b_c-d"},
    {u"x  y!?z", u"x--yz"},
    {u"Øre ßig", u"re-ig"}, // letters without a decomposition are removed
    {u"", u""},
};

class Slugify : public ::testing::TestWithParam<SlugCase>
{
};

TEST_P(Slugify, KeepsOnlyUrlSafeCharacters)
{
    EXPECT_EQ(Utils::Slugify(QString::fromUtf16(GetParam().input)), QString::fromUtf16(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Utils, Slugify, ::testing::ValuesIn(slugCases));

TEST(Utils, SlashifyJoinsWithTheSeparator)
{
    EXPECT_EQ(Utils::Slashify({"a", "b", "c"}), "a/b/c");
    EXPECT_EQ(Utils::Slashify({"a", "b", "c"}, "."), "a.b.c");
    EXPECT_EQ(Utils::Slashify({}), "");
}

TEST(ExtensionsForString, ClampLengthCutsTrimsAndPads)
{
    struct Case
    {
        QString text;
        std::optional<int> min;
        std::optional<int> max;
        QChar padding;
        QString expected;
    };
    // The steps run in the order cut, trim, pad: "abc def" with max 4 is cut to "abc ", trimmed to
    // "abc", then padded to min 5 as "abcAA". The minimum thus wins when it is larger than the
    // maximum.
    const Case cases[] = {
        {"abcdef", std::nullopt, 3, u'A', "abc"},
        {"ab", 4, std::nullopt, u'A', "abAA"},
        {"ab", 4, std::nullopt, u'-', "ab--"},
        {"abc def", std::nullopt, 4, u'A', "abc"},
        {"abc def", 5, 4, u'A', "abcAA"},
        {"abc", 1, 5, u'A', "abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtensionsForString::ClampLength(c.text, c.min, c.max, c.padding), c.expected) << c.text.toStdString();
    EXPECT_THROW(ExtensionsForString::ClampLength("abc", std::nullopt, -1), ArgumentOutOfRangeError);
}

TEST(ExtensionsForString, RemoveDiacriticsKeepsLettersWithoutDecomposition)
{
    EXPECT_EQ(ExtensionsForString::RemoveDiacritics(u"Crème Brûlée"_qs), "Creme Brulee");
    EXPECT_EQ(ExtensionsForString::RemoveDiacritics(u"Łódź"_qs), u"Łodz"_qs);
    EXPECT_EQ(ExtensionsForString::RemoveDiacritics(u"ñø Иван"_qs), u"nø Иван"_qs);
    EXPECT_EQ(ExtensionsForString::Transliterate(u"Жанна"_qs), "Zhanna");
}

} // namespace

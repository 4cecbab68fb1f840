/*
 * Checks how ExpandTokens replaces "#{key}" tokens in a text with elements drawn from lists. Each
 * test fills a Fixture, hands its lookup function to ExpandTokens together with a Randomizer, and
 * compares the resulting text or expects an exception. The Fixture records the keys it is asked
 * for and a ScriptedSource records the draws, so the order of lookups and draws can be pinned as
 * well as the text.
 */
#include "fakedata/detail/tokenexpansion.h"

#include "fakedata/bson/barray.h"
#include "fakedata/bson/bobject.h"
#include "fakedata/randomizer.h"
#include "fakedata/semblaexception.h"

#include "scriptedsource.h"

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using vintrell::fakedata::detail::ExpandTokens;
using vintrell::fakedata::testing::ScriptedSource;

namespace {

// A fixture document: category -> key -> list of texts (or an object for "shape.object").
class Fixture
{
public:
    void list(const QString &category, const QString &key, const QStringList &items)
    {
        auto array = std::make_shared<BArray>();
        for (const QString &item : items)
            array->Add(std::make_shared<BValue>(item));
        m_values[category + u'.' + key] = array;
    }
    void value(const QString &category, const QString &key, BValuePtr v) { m_values[category + u'.' + key] = std::move(v); }

    // The returned function captures this, so the Fixture must outlive every use of it. A key that
    // was never stored yields a default-constructed, null BValuePtr, which is how the tests
    // present a missing list.
    detail::TokenListLookup lookup()
    {
        return [this](const QString &category, const QString &key) {
            m_asked << category + u'.' + key;
            return m_values.value(category + u'.' + key);
        };
    }
    QStringList asked() const { return m_asked; }

private:
    QHash<QString, BValuePtr> m_values;
    QStringList m_asked;
};

TEST(TokenExpansion, ExpandsLeftToRightWithOneDrawPerToken)
{
    Fixture f;
    f.list("address", "street", {"Elm", "Oak #{suffix}"});
    f.list("address", "suffix", {"Road", "Lane"});
    f.list("name", "last", {"Smith"});
    auto source = std::make_shared<ScriptedSource>();
    // Offset 1 picks "Oak #{suffix}", the next 1 picks "Lane" for the token inside it, and 0 picks
    // "Smith". A list of one element still costs a draw, hence range(0,1) below.
    source->rangeOffsets = {1, 1, 0};
    Randomizer random(source);
    const QString out = ExpandTokens("#{street} by #{Name.Last}!", "address", f.lookup(), random);
    EXPECT_EQ(out, "Oak Lane by Smith!");
    // The chosen element's own token is expanded before the next token of the text.
    EXPECT_EQ(f.asked(), (QStringList{"address.street", "address.suffix", "name.last"}));
    EXPECT_EQ(source->calls, (QStringList{"range(0,2)", "range(0,2)", "range(0,1)"}));
}

TEST(TokenExpansion, LeavesTextWithoutCompleteTokensAlone)
{
    Fixture f;
    f.list("c", "a", {"X"});
    Randomizer random(1);
    for (const QString &text : {QString("plain ## ?? text"), QString("#{a"), QString("#{a\n}"), QString("{a}"),
                                QString("# {a}")})
        EXPECT_EQ(ExpandTokens(text, "c", f.lookup(), random), text) << text.toStdString();
    EXPECT_EQ(ExpandTokens("#{a\n} #{a}", "c", f.lookup(), random), "#{a\n} X");
    // The leftmost "#{" starts the match, so the key is "x#{a", which names no list.
    EXPECT_THROW(ExpandTokens("#{x#{a}", "c", f.lookup(), random), SemblaException);
}

TEST(TokenExpansion, UsesOnlyTheFirstTwoPartsOfAKey)
{
    Fixture f;
    f.list("name", "title", {"Dr"});
    Randomizer random(1);
    // The key's own category "name" replaces the passed "address", case is ignored and the third
    // part "job" is dropped, so the lookup is for "name.title".
    EXPECT_EQ(ExpandTokens("#{NAME.TITLE.job}", "address", f.lookup(), random), "Dr");
}

TEST(TokenExpansion, MissingListsAndOtherKindsFail)
{
    Fixture f;
    f.value("c", "object", std::make_shared<BObject>());
    f.value("c", "text", std::make_shared<BValue>(QString("x")));
    f.list("c", "empty", {});
    Randomizer random(1);
    // Only failure itself is required of all three here; the exception type is pinned further down
    // for the missing list and the object, but not for the plain text value.
    for (const char *text : {"#{missing}", "#{object}", "#{text}"})
        EXPECT_ANY_THROW(ExpandTokens(text, "c", f.lookup(), random)) << text;
    // An existing but empty list is the empty text, as a plain pick of it is, and draws nothing.
    auto source = std::make_shared<vintrell::fakedata::testing::ScriptedSource>();
    Randomizer scripted(source);
    EXPECT_EQ(ExpandTokens("a#{c.empty}b", "c", f.lookup(), scripted), "ab");
    EXPECT_TRUE(source->calls.isEmpty());
    EXPECT_THROW(ExpandTokens("#{missing}", "c", f.lookup(), random), SemblaException);
    EXPECT_THROW(ExpandTokens("#{object}", "c", f.lookup(), random), SemblaException);
}

TEST(TokenExpansion, ListsThatNameEachOtherInACycleFailInsteadOfOverflowingTheStack)
{
    Fixture f;
    // Lists of one element leave the draw no choice, so the cycle is entered whatever the seed.
    f.list("c", "ping", {"#{pong}"});
    f.list("c", "pong", {"#{ping}"});
    f.list("c", "self", {"#{self} and #{self}"});
    Randomizer random(1);
    EXPECT_THROW(ExpandTokens("#{ping}", "c", f.lookup(), random), SemblaException);
    EXPECT_THROW(ExpandTokens("#{self}", "c", f.lookup(), random), SemblaException);
}

} // namespace

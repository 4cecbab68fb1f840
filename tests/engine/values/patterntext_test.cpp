/*
 * Checks that texts made from a regular-expression-like pattern fit that pattern and stay the same
 * for a given seed. Parse turns the pattern into a reusable object, and Make then walks it, taking
 * its choices from the Randomizer it is handed, so the seed lives outside the pattern. The
 * parameterized cases test a property over many seeds, later tests pin the exact draws and texts,
 * and the rest bound the work on nested or long patterns.
 */
#include "engine/values/patterntext.h"

#include "fakedata/randomizer.h"
#include "tests/engine/qstringprint.h"
#include "tests/fakedata/scriptedsource.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include <functional>

using namespace vintrell;
using engine::PatternText;

namespace {

struct Accepted
{
    QString pattern;
    std::function<bool(const QString &)> holds;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its pattern
// instead of the raw bytes of the struct.
void PrintTo(const Accepted &c, std::ostream *out)
{
    *out << c.pattern.toStdString();
}

class PatternAccepted : public testing::TestWithParam<Accepted>
{
};

// The anchors make the expression cover the whole text, and the group keeps an alternation inside
// them: without it, "ab|cd" would accept a text that merely starts with ab. Compiled expressions
// are kept per thread because a case asks for the same one 300 times.
bool matches(const QString &text, const char *expression)
{
    static thread_local std::map<QString, QRegularExpression> cache;
    const QString key = QString::fromLatin1(expression);
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, QRegularExpression(QStringLiteral("\\A(?:") + key + QStringLiteral(")\\z"))).first;
    return found->second.match(text).hasMatch();
}

TEST_P(PatternAccepted, EveryTextHasTheProperty)
{
    const Accepted &c = GetParam();
    const PatternText pattern = PatternText::Parse(c.pattern);
    for (int seed = 0; seed < 300; ++seed) {
        fakedata::Randomizer random(seed);
        const QString text = pattern.Make(random);
        ASSERT_LE(text.size(), PatternText::MaxLength);
        ASSERT_TRUE(c.holds(text)) << "seed " << seed << ": " << text.left(80).toStdString();
    }
}

// The cases fix the dialect as well as the texts: an open-ended repeat adds at most eight to its
// lower bound, so a{3,} gives 3 to 11, and a negated set draws from printable ASCII. Text is cut
// at 4000 characters, so (ab){3000}, which would be 6000 long, still passes.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternAccepted,
    testing::Values(
        Accepted{QStringLiteral("[A-Z]{3}-\\d{5}"), [](const QString &t) { return matches(t, "[A-Z]{3}-[0-9]{5}"); }},
        Accepted{QStringLiteral("[]a]"), [](const QString &t) { return t == u"]" || t == u"a"; }},
        Accepted{QStringLiteral("[a-]"), [](const QString &t) { return t == u"-" || t == u"a"; }},
        Accepted{QStringLiteral("[-a]"), [](const QString &t) { return t == u"-" || t == u"a"; }},
        Accepted{QStringLiteral("[^a-z]"), [](const QString &t) { return matches(t, "[ -`{-~]"); }},
        Accepted{QStringLiteral("[\\d_]\\w."), [](const QString &t) { return matches(t, "[0-9_][A-Za-z0-9_][ -~]"); }},
        Accepted{QStringLiteral("\\s"), [](const QString &t) { return t == u" "; }},
        Accepted{QStringLiteral("\\S\\D\\.\\\\\\n\\t"), [](const QString &t) { return t == u"SD.\\\n\t"; }},
        Accepted{QStringLiteral("^abc$"), [](const QString &t) { return t == u"abc"; }},
        Accepted{QStringLiteral("a|"), [](const QString &t) { return t == u"a" || t.isEmpty(); }},
        Accepted{QStringLiteral("(?:ab|cd)+"), [](const QString &t) { return matches(t, "(?:ab|cd){1,9}"); }},
        Accepted{QStringLiteral("a*?b??"), [](const QString &t) { return matches(t, "a{0,8}b?"); }},
        Accepted{QStringLiteral("a{3,}"), [](const QString &t) { return matches(t, "a{3,11}"); }},
        Accepted{QStringLiteral("x{ +2 , 4 }"), [](const QString &t) { return matches(t, "x{2,4}"); }},
        Accepted{QStringLiteral("a{4000}"), [](const QString &t) { return t == QString(4000, u'a'); }},
        Accepted{QStringLiteral("(.{3000}){2}"), [](const QString &t) { return t.size() == 4000; }},
        Accepted{QStringLiteral("(ab){3000}"), [](const QString &t) { return t.size() == 4000 && t.startsWith(u"abab"); }}));

// Repeats of something that makes no text never reach the length stop; the visit budget ends
// the value instead of running 64·10⁹ steps.
TEST(PatternTextTest, RepeatsOfNothingEndAtTheVisitBudget)
{
    const PatternText pattern = PatternText::Parse(QStringLiteral("((((){4000}){4000}){4000})x"));
    for (int seed : {1, 2}) {
        fakedata::Randomizer random(seed);
        // The closing x is the only text this pattern can give, and the budget may run out before
        // it is reached, so both 0 and 1 are accepted.
        EXPECT_LE(pattern.Make(random).size(), 1);
    }
}

// The draws are part of what a saved seed means: a one-character set draws nothing, a repeat
// draws its count even when it is fixed, and every other set or choice draws once.
TEST(PatternTextTest, DrawsExactlyAsAgreed)
{
    const auto callsOf = [](const char *pattern) {
        // The test keeps its own share of the source so that the recorded calls can still be read
        // after Make.
        auto source = std::make_shared<fakedata::testing::ScriptedSource>();
        fakedata::Randomizer random(source);
        PatternText::Parse(QString::fromLatin1(pattern)).Make(random);
        return source->calls;
    };
    EXPECT_TRUE(callsOf("a").isEmpty());
    EXPECT_TRUE(callsOf("^[a]\\s$").isEmpty());
    // The upper bound of a range is exclusive: range(3,4) is the count draw of the fixed {3}, and
    // the three digit draws follow it.
    EXPECT_EQ(callsOf("\\d{3}"), QStringList({QStringLiteral("range(3,4)"), QStringLiteral("range(0,10)"),
                                              QStringLiteral("range(0,10)"), QStringLiteral("range(0,10)")}));
    EXPECT_EQ(callsOf("(?:x|yz)"), QStringList({QStringLiteral("range(0,2)")}));
    // 63 is 26 capitals, 26 small letters, 10 digits and the underscore.
    EXPECT_EQ(callsOf("\\w"), QStringList({QStringLiteral("range(0,63)")}));
}

TEST(PatternTextTest, TextsPerSeedStayTheSame)
{
    const PatternText pattern = PatternText::Parse(QStringLiteral("[A-Z]{3}-\\d{2,4}(x|yy)?\\w"));
    QStringList texts;
    for (int seed : {1, 2, 42}) {
        fakedata::Randomizer random(seed);
        texts << pattern.Make(random);
    }
    fakedata::Randomizer word(7);
    texts << PatternText::Parse(QStringLiteral("\\w{12}")).Make(word);
    // A change in the order or number of draws shows up here. In the third text the optional group
    // is left out: 6447 are the digits and a is the \w.
    EXPECT_EQ(texts.join(u' '), QStringLiteral("JIC-1269xT JQL-826xu CGR-6447a VpPWpvrQf9d9"));
}

TEST(PatternTextTest, CopiesShareTheTreeAndKeepThePattern)
{
    const PatternText pattern = PatternText::Parse(QStringLiteral("ab|c"));
    const PatternText copy = pattern;
    EXPECT_EQ(copy.Pattern(), QStringLiteral("ab|c"));
    // Make advances the randomizer, so comparing the two copies takes two randomizers with the
    // same seed.
    fakedata::Randomizer first(3);
    fakedata::Randomizer second(3);
    EXPECT_EQ(pattern.Make(first), copy.Make(second));
}

TEST(PatternTextTest, ReadingIsLinearOnLongPatterns)
{
    // Long flat patterns of every construct read and make quickly (a quadratic reader would
    // take minutes on these; the reader's own refusals are checked with its tests).
    for (const QString &pattern : {QString(200000, u'a'), QStringLiteral("[a-z]").repeated(50000),
                                   QStringLiteral("(?:a|b)").repeated(30000), QStringLiteral("a{1,2}").repeated(30000),
                                   QStringLiteral("a|").repeated(50000)}) {
        const PatternText read = PatternText::Parse(pattern);
        fakedata::Randomizer random(1);
        EXPECT_LE(read.Make(random).size(), PatternText::MaxLength);
    }
}

} // namespace

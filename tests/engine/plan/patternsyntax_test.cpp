// Reading the pattern language: the problems a pattern is refused for, in the user's words, and
// the tree a read pattern becomes.

#include "engine/plan/patternsyntax.h"

#include "engine/plentorexception.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

using namespace vintrell;
using engine::PatternNode;
using engine::PatternSyntax;
using engine::PlentorException;

namespace {

// Gives back the message of the PlentorException that Read throws, or "(accepted)" when it throws
// nothing, so a pattern wrongly let through shows as a plain text mismatch. An exception of
// another type is not caught here.
QString refusal(const QString &pattern)
{
    try {
        PatternSyntax::Read(pattern);
    } catch (const PlentorException &error) {
        return error.message();
    }
    return QStringLiteral("(accepted)");
}

struct Refused
{
    QString pattern;
    QString problem; // null: the whole message is "The pattern is empty."
};

// GoogleTest finds this overload by argument-dependent lookup and prints the parameter with it.
// Only the first 40 characters go out, since one of the patterns is 100000 brackets long.
void PrintTo(const Refused &c, std::ostream *out)
{
    *out << c.pattern.left(40).toStdString();
}

class PatternRefused : public testing::TestWithParam<Refused>
{
};

TEST_P(PatternRefused, NamesThePatternAndItsProblem)
{
    const Refused &c = GetParam();
    // isNull picks the fixed sentence. For the pattern ab) the text becomes: The pattern ab) can
    // not be followed: there is a ) with no ( before it.
    const QString expected = c.problem.isNull()
        ? QStringLiteral("The pattern is empty.")
        : QStringLiteral("The pattern ") + c.pattern + QStringLiteral(" can not be followed: ") + c.problem + u'.';
    EXPECT_EQ(refusal(c.pattern), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternRefused,
    testing::Values(
        Refused{QString(), QString()},
        Refused{QStringLiteral("ab)"), QStringLiteral("there is a ) with no ( before it")},
        Refused{QStringLiteral("\?\?\?-\\d\\d\\d\\d"), QStringLiteral("? has nothing before it to repeat")},
        Refused{QStringLiteral("a**"), QStringLiteral("* has nothing before it to repeat")},
        Refused{QStringLiteral("+a"), QStringLiteral("+ has nothing before it to repeat")},
        Refused{QStringLiteral("a{2}{3}"), QStringLiteral("{ has nothing before it to repeat")},
        Refused{QStringLiteral("(?=x)"), QStringLiteral("look-ahead and other (? groups can not be followed")},
        Refused{QStringLiteral("(ab"), QStringLiteral("a ( has no ) after it")},
        Refused{QStringLiteral("[^]"), QStringLiteral("a [ has no ] after it")},
        Refused{QStringLiteral("[abc"), QStringLiteral("a [ has no ] after it")},
        Refused{QStringLiteral("[z-a]"), QStringLiteral("the range z-a runs backwards")},
        Refused{QStringLiteral("[^ -~]"), QStringLiteral("a set allows no letters")},
        Refused{QStringLiteral("a{,3}"), QStringLiteral("a { has no number and } after it")},
        Refused{QStringLiteral("a{1,2,3}"), QStringLiteral("a { has no number and } after it")},
        Refused{QStringLiteral("a{3"), QStringLiteral("a { has no number and } after it")},
        Refused{QStringLiteral("a{-1}"), QStringLiteral("a { has no number and } after it")},
        Refused{QStringLiteral("a{99999999999}"), QStringLiteral("a { has no number and } after it")},
        Refused{QStringLiteral("a{5,2}"), QStringLiteral("the repeat {5,2} is not one Plentor can follow")},
        Refused{QStringLiteral("a{5,x}"), QStringLiteral("the repeat {5,x} is not one Plentor can follow")},
        Refused{QStringLiteral("a\\"), QStringLiteral("it ends with a \\")},
        Refused{QStringLiteral("[a\\"), QStringLiteral("it ends with a \\")},
        // A least count above the longest text could never be drawn once the greatest is held
        // at that length.
        Refused{QStringLiteral("a{5000}"), QStringLiteral("the repeat {5000} is not one Plentor can follow")},
        Refused{QStringLiteral("a{4500,6000}"), QStringLiteral("the repeat {4500,6000} is not one Plentor can follow")},
        Refused{QStringLiteral("a{4001,}"), QStringLiteral("the repeat {4001,} is not one Plentor can follow")},
        // Groups nest at most 200 deep.
        Refused{QString(201, u'(') + QString(201, u')'), QStringLiteral("its groups are nested too deeply")},
        Refused{QString(100000, u'('), QStringLiteral("its groups are nested too deeply")}));

// With no } after the digits, the reader has to reach the end of the text before it can refuse.
TEST(PatternSyntaxTest, ALongRepeatCountIsRefusedInLinearTime)
{
    // A quadratic reader would take minutes on this.
    EXPECT_TRUE(refusal(QStringLiteral("a{") + QString(200000, u'1'))
                    .endsWith(QStringLiteral("1 can not be followed: a { has no number and } after it.")));
}

// The tree is what the value maker walks: its shape and the order of a set's characters are what
// a saved seed's texts depend on.
QString shape(const PatternNode &node)
{
    // Writes one node as text and calls itself for the parts. A sequence without parts comes out
    // as seq().
    switch (node.Is) {
    case PatternNode::Kind::Set: {
        QString out = QStringLiteral("set(");
        // Spans are printed in the order the node holds them, so a change of order alone fails the
        // test. A span of one character prints without a dash.
        for (const engine::PatternSpan &span : node.Spans) {
            out.append(QChar(span.Low));
            if (span.High != span.Low)
                out.append(u'-').append(QChar(span.High));
        }
        return out + u':' + QString::number(node.Count()) + u')';
    }
    case PatternNode::Kind::Repeat:
        return shape(node.Parts.front()) + u'{' + QString::number(node.Least) + u',' + QString::number(node.Greatest) + u'}';
    case PatternNode::Kind::Sequence:
    case PatternNode::Kind::Choice: {
        QStringList parts;
        for (const PatternNode &part : node.Parts)
            parts << shape(part);
        return (node.Is == PatternNode::Kind::Choice ? QStringLiteral("choice(") : QStringLiteral("seq("))
               + parts.join(u' ') + u')';
    }
    }
    return QString();
}

TEST(PatternSyntaxTree, ReadsIntoSetsSequencesChoicesAndRepeats)
{
    // c-ea-b merges into one span a-e of 5 characters, and [\w] is put in character order, while a
    // bare \w keeps its own order (26 + 26 + 10 + 1 = 63). An open repeat reaches 8 above its
    // least count, so * gives 0 to 8 and + gives 1 to 9, but it stops at 4000. The lazy mark in *?
    // leaves no trace, and ^ and $ read as empty sequences.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("ab"), QStringLiteral("seq(set(a:1) set(b:1))")},
        {QStringLiteral("[c-ea-b]x|y{2,3}"), QStringLiteral("choice(seq(set(a-e:5) set(x:1)) seq(set(y:1){2,3}))")},
        {QStringLiteral("\\w"), QStringLiteral("seq(set(A-Za-z0-9_:63))")},
        {QStringLiteral("[\\w]"), QStringLiteral("seq(set(0-9A-Z_a-z:63))")},
        {QStringLiteral("[^!-~]"), QStringLiteral("seq(set( :1))")},
        {QStringLiteral("(?:a|)*?"), QStringLiteral("seq(choice(seq(set(a:1)) seq()){0,8})")},
        {QStringLiteral("^.+$"), QStringLiteral("seq(seq() set( -~:95){1,9} seq())")},
        {QStringLiteral("a{4000,}"), QStringLiteral("seq(set(a:1){4000,4000})")},
    };
    for (const auto &[pattern, expected] : cases)
        EXPECT_EQ(shape(PatternSyntax::Read(pattern)), expected) << pattern.toStdString();
}

} // namespace

/*
 * Checks how Tokenizer::Parse replaces "{{source.method(arguments)}}" in a text by the result of
 * calling a registered method, and how argument text is converted to typed values and back. A
 * small registry with the Greeter and Other sources stands beside the randomizer's methods, and
 * Sources bundles the objects that calls run on. A call is looked up in the registry, matched to
 * an overload, converted, and run on a target of its class; the result is expanded again. Tables
 * cover the successes, the error sentences and the conversions, while single tests cover order,
 * locale and errors.
 */
#include "fakedata/tokenizer.h"

#include "fakedata/randomizer.h"
#include "fakedata/semblaexception.h"

#include "scriptedsource.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using vintrell::core::ArgumentError;
using vintrell::fakedata::testing::ScriptedSource;

namespace {

enum class Mood { Happy, Grumpy = 5 };

} // namespace

// Lists the names by which template text can refer to Mood. The unnamed namespace is closed around
// it because a template cannot be specialized from inside an unrelated namespace, and it must
// stand before the first use that needs it, here Param<Mood>.
template <>
struct vintrell::fakedata::EnumMembers<Mood>
{
    static constexpr std::array Members{
        std::pair{Mood::Happy, std::string_view("Happy")},
        std::pair{Mood::Grumpy, std::string_view("Grumpy")},
    };
};

namespace {

// A small template source for the mechanism: overloads, defaults, an enumeration, results that
// hold further calls, and a method that fails.
class Greeter
{
public:
    // Only Hello raises this count, so tests can tell whether, and on which object, a call ran.
    int calls = 0;
    QString Hello() { ++calls; return QStringLiteral("hi"); }
    // Inside the class the method name hides the enumeration, so the type has to be written
    // ::Mood.
    QString Mood(::Mood m) { return m == ::Mood::Happy ? QStringLiteral(":)") : QStringLiteral(":("); }
    QString Repeat(const QString &s, int count) { return s.repeated(count); }
};

// Registered below but absent from Sources::targets, which lets a known method fail for want of an
// object to call.
class Other
{
};

TemplateRegistry fixtureRegistry()
{
    TemplateRegistry r;
    RegisterRandomizerTemplates(r);
    using A = TemplateArgs;
    // The three Pick overloads return distinguishable text, so the result shows which one was
    // chosen: pick(3) gives "s:3" because the text overload needs no default filled in, while
    // pick(3,4) gives 3 + 4 as "i:7".
    r.Source<Greeter>("greeter")
        .Method("Hello", {}, [](Greeter &g, const A &) { return g.Hello(); })
        .Method("Mood", {Param<Mood>("mood")}, [](Greeter &g, const A &a) { return g.Mood(a.Get<Mood>(0)); })
        .Method("Repeat", {Param<QString>("s"), Param<int>("count", 2)},
                [](Greeter &g, const A &a) { return g.Repeat(a.Get<QString>(0), a.Get<int>(1)); })
        .Method("Pick", {}, [](Greeter &, const A &) { return QStringLiteral("none"); })
        .Method("Pick", {Param<int>("a"), Param<int>("b", 5)},
                [](Greeter &, const A &a) { return QStringLiteral("i:%1").arg(a.Get<int>(0) + a.Get<int>(1)); })
        .Method("Pick", {Param<QString>("s")}, [](Greeter &, const A &a) { return "s:" + a.Get<QString>(0); })
        .Method("Nested", {}, [](Greeter &, const A &) { return QStringLiteral("<{{greeter.hello}}>"); })
        .Method("Loop", {}, [](Greeter &, const A &) { return QStringLiteral("{{greeter.loop}}"); })
        .Method("Fail", {}, [](Greeter &, const A &) -> QString { throw SemblaException("The greeter failed."); });
    r.Source<Other>("other").Method("Thing", {}, [](Other &, const A &) { return QStringLiteral("thing"); });
    return r;
}

const TemplateRegistry &registry()
{
    // Built once on the first call and then shared by the tests as const; the reference stays
    // valid until the program's statics are destroyed.
    static const TemplateRegistry r = fixtureRegistry();
    return r;
}

struct Sources
{
    Randomizer random{7};
    Greeter greeter;
    // Must be declared after random and greeter, since members are initialized in declaration
    // order and the targets are made from both.
    QList<TemplateTarget> targets{TemplateTarget::Of(greeter), TemplateTarget::Of(random)};
    QString parse(const QString &text) { return Tokenizer::Parse(text, targets, registry()); }
};

struct ExpansionCase
{
    const char *name;
    const char *input;
    const char *expected;
};

// Random methods get equal bounds, so their result is certain. "ab," drops the empty second piece,
// so count falls back to its default 2 and gives "abab"; " x , 3 " loses its blanks and gives
// "xxx".
const ExpansionCase expansionCases[] = {
    {"no braces", "plain text", "plain text"},
    {"one call", "{{greeter.hello}}", "hi"},
    {"two calls", "{{greeter.hello}} {{greeter.hello}}!", "hi hi!"},
    {"name in any case", "{{GREETER.Hello}}", "hi"},
    {"enum by name", "{{greeter.mood(Grumpy)}}", ":("},
    {"enum by number", "{{greeter.mood(0)}}", ":)"},
    {"default filled in", "{{greeter.repeat(ab)}}", "abab"},
    {"empty pieces dropped", "{{greeter.repeat(ab,)}}", "abab"},
    {"arguments trimmed", "{{greeter.repeat( x , 3 )}}", "xxx"},
    {"no arguments", "{{greeter.pick}}", "none"},
    {"one argument prefers no optional", "{{greeter.pick(3)}}", "s:3"},
    {"two arguments", "{{greeter.pick(3,4)}}", "i:7"},
    {"result expanded again", "[{{greeter.nested}}]", "[<hi>]"},
    {"braces inside the call removed", "{{greeter.he{{llo}}", "hi"},
    {"double fixed", "{{randomizer.double(2.5,2.5)}}", "2.5"},
    {"number single", "{{randomizer.number(4,4)}}", "4"},
    {"long fixed", "{{randomizer.long(-9223372036854775808,-9223372036854775808)}}", "-9223372036854775808"},
};

class Expansion : public ::testing::TestWithParam<ExpansionCase>
{
};

TEST_P(Expansion, CallsTheNamedMethods)
{
    Sources s;
    EXPECT_EQ(s.parse(GetParam().input), QString::fromUtf8(GetParam().expected));
}

// GoogleTest allows only letters, digits and underscores in these names and wants them unique in
// the suite, so case names must stay distinct after blanks become underscores.
INSTANTIATE_TEST_SUITE_P(Tokenizer, Expansion, ::testing::ValuesIn(expansionCases), [](const auto &info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), ' ', '_');
    return n;
});

struct FailureCase
{
    const char *name;
    const char *input;
    const char *argument;
    const char *message;
};

// The argument column names the parameter at fault: "dataSets" when no target fits, "str"
// otherwise. A blank piece differs from an empty one: in "ab, " the second piece counts as an
// argument and fails to convert to int, whereas "ab," uses the default.
const FailureCase failureCases[] = {
    {"blanks keep the name", "{{ greeter.hello }}", "str", "Unknown method  GREETER.HELLO  can't be found."},
    {"unknown", "{{name.firstName}}", "str", "Unknown method NAME.FIRSTNAME can't be found."},
    {"no target", "{{other.thing}}", "dataSets",
     "Can't parse OTHER.THING because the dataset was not provided in the dataSets parameter."},
    {"no overload", "{{randomizer.number(1,2,3)}}", "str",
     "Cannot find a method 'RANDOMIZER.NUMBER' that could accept 3 arguments"},
    {"missing parenthesis", "{{randomizer.number(1,2}}", "str",
     "The method call 'randomizer.number(1,2' is missing a terminating ')' character."},
    {"overflow", "{{randomizer.number(1,99999999999)}}", "str",
     "One of the arguments for RANDOMIZER.NUMBER is out of supported range. Argument list: 1,99999999999"},
    {"wrong form", "{{randomizer.number(1,ten)}}", "str",
     "One of the arguments for RANDOMIZER.NUMBER cannot be converted to target type. Argument list: 1,ten"},
    {"blank argument", "{{greeter.repeat(ab, )}}", "str",
     "One of the arguments for GREETER.REPEAT cannot be converted to target type. Argument list: ab,"},
    {"enum member missing", "{{greeter.mood(Sleepy)}}", "str", "Cannot parse arguments for GREETER.MOOD. Argument list: Sleepy"},
    {"enum number too large", "{{greeter.mood(99999999999)}}", "str",
     "One of the arguments for GREETER.MOOD is out of supported range. Argument list: 99999999999"},
};

class Failure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(Failure, IsAnArgumentErrorWithItsSentence)
{
    Sources s;
    try {
        s.parse(GetParam().input);
        FAIL() << "no failure";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.argument(), QString::fromUtf8(GetParam().argument));
        EXPECT_EQ(e.message(), QString::fromUtf8(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, Failure, ::testing::ValuesIn(failureCases), [](const auto &info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), ' ', '_');
    return n;
});

TEST(Tokenizer, OverflowIsAnOutOfRangeError)
{
    Sources s;
    // The table test catches by the base class ArgumentError, so it would accept this input
    // without the more specific type.
    EXPECT_THROW(s.parse("{{randomizer.number(1,99999999999)}}"), ArgumentOutOfRangeError);
}

TEST(Tokenizer, UnbalancedBracesFail)
{
    Sources s;
    for (const char *text : {"{{greeter.hello", "greeter.hello}}", "}} {{greeter.hello}}"})
        EXPECT_THROW(s.parse(text), ArgumentError) << text;
    // The third text holds a complete call after the stray braces; a count of 0 shows that the
    // braces are checked before any method runs.
    EXPECT_EQ(s.greeter.calls, 0);
}

TEST(Tokenizer, ErrorsOfTheCalledMethodPassUnchanged)
{
    Sources s;
    try {
        s.parse("a {{greeter.fail}}");
        FAIL();
    } catch (const SemblaException &e) {
        EXPECT_EQ(e.message(), "The greeter failed.");
    }
}

TEST(Tokenizer, EndlessExpansionStopsInsteadOfHanging)
{
    Sources s;
    // The method returns its own call, so each expansion leaves the same text to expand and only
    // an error can end it.
    EXPECT_THROW(s.parse("{{greeter.loop}}"), SemblaException);
}

TEST(Tokenizer, CallsDrawInOrderFromTheLeft)
{
    auto source = std::make_shared<ScriptedSource>();
    source->rangeOffsets = {3, 42};
    Randomizer random(source);
    const QString out = Tokenizer::Parse("{{randomizer.number(0,9)}}-{{randomizer.number(0,99)}}",
                                         {TemplateTarget::Of(random)}, registry());
    EXPECT_EQ(out, "3-42");
    // The maximum of number is inclusive while range excludes its upper bound, so 0 to 9 is drawn
    // as range(0,10). With a minimum of 0 the offsets 3 and 42 are the numbers themselves.
    EXPECT_EQ(source->calls, (QStringList{"range(0,10)", "range(0,100)"}));
}

TEST(Tokenizer, TheFirstTargetOfTheDeclaringClassIsCalled)
{
    Greeter first, second;
    Randomizer random(1);
    // The Randomizer comes first but does not declare hello, so it is passed over; of the two
    // Greeters the earlier one gets the call.
    Tokenizer::Parse("{{greeter.hello}}", {TemplateTarget::Of(random), TemplateTarget::Of(first), TemplateTarget::Of(second)},
                     registry());
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
}

TEST(Tokenizer, ProcessRegistryHoldsTheRandomizer)
{
    Randomizer random(5);
    for (int i = 0; i < 20; ++i) {
        const int n = Tokenizer::Parse("{{randomizer.number(1,10)}}", {TemplateTarget::Of(random)}).toInt();
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 10);
    }
    const QString hex = Tokenizer::Parse("{{randomizer.hexadecimal(6,#)}}", {TemplateTarget::Of(random)});
    EXPECT_TRUE(QRegularExpression("^#[0-9a-f]{6}$").match(hex).hasMatch()) << hex.toStdString();
    const QString guid = Tokenizer::Parse("{{randomizer.guid}}", {TemplateTarget::Of(random)});
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-([0-9a-f]{4}-){3}[0-9a-f]{12}$").match(guid).hasMatch());
    const QString decimal = Tokenizer::Parse("{{randomizer.decimal(1.50,1.50)}}", {TemplateTarget::Of(random)});
    // Compared as values, so the test does not depend on whether the trailing zero of 1.50 is kept
    // in the text.
    EXPECT_EQ(vintrell::core::Decimal::Parse(decimal), vintrell::core::Decimal::Parse(u"1.5")) << decimal.toStdString();
    ASSERT_NE(Tokenizer::MustashMethods().Find("RANDOMIZER.NUMBER"), nullptr);
    EXPECT_EQ(Tokenizer::MustashMethods().Find("RANDOMIZER.NUMBER")->size(), 2);
}

TEST(Tokenizer, ResultsAndArgumentsFollowInvariantRules)
{
    // A fresh Randomizer with the same seed gives both runs the same draws, so a difference in the
    // text can come only from the default locale. Both locales write a decimal comma, and Turkish
    // also has its own casing of the letter i.
    auto run = [] {
        Randomizer random(31);
        return Tokenizer::Parse("{{randomizer.double(1.5,2.25)}} {{randomizer.float(0.5,1)}} {{randomizer.bool}} "
                                "{{randomizer.double(1e3,1e3)}}",
                                {TemplateTarget::Of(random)});
    };
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString turkish = run();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = run();
    // The default locale is process-wide, so it is put back before the checks and later tests do
    // not inherit German.
    QLocale::setDefault(saved);
    EXPECT_EQ(turkish, german);
    EXPECT_TRUE(QRegularExpression(R"(^\d\.\d+ \d(\.\d+)? (True|False) 1000$)").match(turkish).hasMatch())
        << turkish.toStdString();
}

struct ConversionCase
{
    const char *text;
    std::function<QString(const QString &)> convert;
    const char *expected; // the converted value's text, or "format" / "overflow"
};

// Folds result and error into one text so that a single table covers both; any exception but these
// two escapes and fails the test.
QString outcome(const std::function<QString(const QString &)> &convert, const QString &text)
{
    try {
        return convert(text);
    } catch (const FormatError &) {
        return "format";
    } catch (const OverflowError &) {
        return "overflow";
    }
}

TEST(TemplateConversion, ReadsTheInvariantForms)
{
    using namespace vintrell::fakedata::detail;
    auto asInt = [](const QString &t) { return QString::number(ConvertTemplateArgument<int>(t)); };
    auto asByte = [](const QString &t) { return QString::number(ConvertTemplateArgument<std::uint8_t>(t)); };
    auto asLong = [](const QString &t) { return QString::number(ConvertTemplateArgument<qint64>(t)); };
    auto asULong = [](const QString &t) { return QString::number(ConvertTemplateArgument<quint64>(t)); };
    auto asDouble = [](const QString &t) { return TemplateText(ConvertTemplateArgument<double>(t)); };
    auto asBool = [](const QString &t) { return TemplateText(ConvertTemplateArgument<bool>(t)); };
    auto asChar = [](const QString &t) { return QString(ConvertTemplateArgument<QChar>(t)); };
    // Whole numbers out of range are "overflow", even -1 for a byte, and malformed ones "format";
    // a double that is too large becomes Infinity instead. Commas count as group separators with
    // no check of the group size, so "1,5" reads as 15.
    const ConversionCase cases[] = {
        {" 42 ", asInt, "42"},
        {"+7", asInt, "7"},
        {"-2147483648", asInt, "-2147483648"},
        {"2147483648", asInt, "overflow"},
        {"99999999999999999999999", asInt, "overflow"},
        {"4x", asInt, "format"},
        {"", asInt, "format"},
        {"-", asInt, "format"},
        {"1.0", asInt, "format"},
        {"255", asByte, "255"},
        {"256", asByte, "overflow"},
        {"-1", asByte, "overflow"},
        {"-0", asByte, "0"},
        {"-9223372036854775808", asLong, "-9223372036854775808"},
        {"9223372036854775808", asLong, "overflow"},
        {"18446744073709551615", asULong, "18446744073709551615"},
        {"18446744073709551616", asULong, "overflow"},
        {"1.5", asDouble, "1.5"},
        {"-2.5e3", asDouble, "-2500"},
        {"1,000.25", asDouble, "1000.25"},
        {".5", asDouble, "0.5"},
        {"1,5", asDouble, "15"},
        {"1e999", asDouble, "Infinity"},
        {"NaN", asDouble, "NaN"},
        {"1.2.3", asDouble, "format"},
        {"e5", asDouble, "format"},
        {"1e", asDouble, "format"},
        {"TRUE", asBool, "True"},
        {" false ", asBool, "False"},
        {"yes", asBool, "format"},
        {"x", asChar, "x"},
        {"xy", asChar, "format"},
    };
    for (const ConversionCase &c : cases)
        EXPECT_EQ(outcome(c.convert, c.text), QString::fromUtf8(c.expected)) << c.text;
}

TEST(TemplateConversion, DatesAndTimeSpansUseTheInvariantForms)
{
    using namespace vintrell::fakedata::detail;
    using vintrell::core::TimeSpan;
    // Days stand before the point, so this is 1 day, 2 hours, 3 minutes and 4 seconds. With only
    // two parts, as in "02:30" below, they are hours and minutes.
    EXPECT_EQ(ConvertTemplateArgument<TimeSpan>("1.02:03:04"), TimeSpan::FromTicks(TimeSpan::TicksPerDay + 2 * TimeSpan::TicksPerHour
                                                                                + 3 * TimeSpan::TicksPerMinute
                                                                                + 4 * TimeSpan::TicksPerSecond));
    EXPECT_EQ(TemplateText(ConvertTemplateArgument<TimeSpan>(" 02:30 ")), "02:30:00");
    EXPECT_THROW(ConvertTemplateArgument<TimeSpan>("2 hours"), FormatError);
    EXPECT_EQ(TemplateText(ConvertTemplateArgument<vintrell::core::DateTime>("2024-02-29 13:05:09")), "02/29/2024 13:05:09");
    EXPECT_THROW(ConvertTemplateArgument<vintrell::core::DateTime>("29.02.2024"), FormatError);
}

TEST(TemplateConversion, FloatTextIsTheShortestThatReadsBack)
{
    using vintrell::fakedata::detail::TemplateText;
    // Widening 0.1f to double first would bring out digits such as 0.10000000149, so the float has
    // to be formatted at its own precision.
    EXPECT_EQ(TemplateText(0.1f), "0.1");
    EXPECT_EQ(TemplateText(3.0f), "3");
    EXPECT_EQ(TemplateText(1e20f), "1E+20");
}

} // namespace

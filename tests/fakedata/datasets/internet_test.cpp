/*
 * Tests the addresses, colours, passwords, user names, emails, domains and URLs that the Internet
 * data set draws. Scripted sources pin the exact bytes or offsets and the recorded calls, while
 * seeded loops over locales check the shape of the results with regular expressions and QUrl.
 * Several tests run a second generator with the same seed and rebuild the value from smaller
 * public pieces; this works only while both sides make the same draws in the same order, so the
 * order of statements in them matters. The thread test expects one seed to give the same values
 * everywhere.
 */
#include "fakedata/datasets/internet.h"
#include "fakedata/transliterater.h"
#include "fakedata/utils.h"

#include "core/error.h"
#include "core/textutil.h"

#include "tests/fakedata/datasettesting.h"
#include "tests/fakedata/onthreads.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;
using namespace vintrell::fakedata::testing;

namespace {

// Replaces the Randomizer of the data set, so bytes left over from an earlier call are dropped.
// Values drawn afterwards take the bytes in the order given.
std::shared_ptr<BytesSource> bytesInto(Internet &internet, std::initializer_list<unsigned char> bytes)
{
    auto source = std::make_shared<BytesSource>();
    source->bytes = bytes;
    internet.SetRandom(std::make_shared<Randomizer>(source));
    return source;
}

// A dot-atom local part and a host of letter-digit-hyphen labels (RFC 5321).
const QRegularExpression emailShape(
    QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+$"));

// Stricter than the email pattern: lower case only, and at least two labels, none of which starts
// or ends with a hyphen.
const QRegularExpression hostShape(
    QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$"));

TEST(Internet, Ipv6WritesEachByteOfAPairWithoutLeadingZeros)
{
    Internet internet;
    bytesInto(internet, {0x0a, 0x05, 0x00, 0x00, 0xff, 0x10, 0x01, 0x23, 0x00, 0x0f, 0xab, 0xcd, 0x10, 0x01, 0x7f, 0x00});
    // Each byte is written as its own hexadecimal number without padding, and the two are then
    // joined: 0x0a 0x05 gives "a5", 0x10 0x01 gives "101" and 0x00 0x0f gives "0f".
    EXPECT_EQ(internet.Ipv6(), "a5:00:ff10:123:0f:abcd:101:7f0");
}

TEST(Internet, AddressValuesAndEndPoints)
{
    Internet internet;
    // The first address uses the first four bytes and the end point continues with the next four.
    // The leading 0 comes out as 1, since the first byte of an IPv4 address must not be 0.
    bytesInto(internet, {0, 2, 3, 4, 9, 8, 7, 6});
    EXPECT_EQ(internet.IpAddress().ToString(), "1.2.3.4");
    const IPEndPointValue v4 = internet.IpEndPoint();
    EXPECT_EQ(v4.Address.ToString(), "9.8.7.6");
    // The script covers only the address bytes, so the port is checked by range and not by value.
    EXPECT_GE(v4.Port, 1);
    EXPECT_LE(v4.Port, 65535);
    bytesInto(internet, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(internet.Ipv6Address().ToString(), "2001:db8::1");
    // The groups are 1, 0, 2, 0, 0, 0, 3, 0. The run of three zeros becomes "::" and the single
    // zeros stay. Unlike in IPv4, a first byte of 0 is kept; raised to 1, it would make the first
    // group 101.
    bytesInto(internet, {0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0});
    const IPEndPointValue v6 = internet.Ipv6EndPoint();
    EXPECT_TRUE(v6.ToString().startsWith("[1:0:2::3:0]:")) << v6.ToString().toStdString();
    // The scripted case shows a single zero byte; the seeds check the same rule on ordinary draws.
    for (int seed = 0; seed < 200; ++seed) {
        internet.SetRandom(std::make_shared<Randomizer>(seed));
        EXPECT_NE(internet.IpAddress().Bytes.at(0), 0);
    }
}

TEST(Internet, IpPortAndMacDrawTheirParts)
{
    Internet internet;
    std::shared_ptr<ScriptedSource> source;
    internet.SetRandom(scriptedRandomizer(source));
    // Offsets count from the lower bound of each range, so offset 0 in range(1,256) gives 1, while
    // the other three parts start at 0.
    source->rangeOffsets = {0, 255, 0, 17};
    EXPECT_EQ(internet.Ip(), "1.255.0.17");
    EXPECT_EQ(source->calls, QStringList({"range(1,256)", "range(0,256)", "range(0,256)", "range(0,256)"}));
    source->calls.clear();
    // Each part is padded to two lower-case hexadecimal digits: 0 gives "00", 10 gives "0a" and
    // 171 gives "ab".
    source->rangeOffsets = {0, 10, 255, 1, 16, 171};
    EXPECT_EQ(internet.Mac("-"), "00-0a-ff-01-10-ab");
    EXPECT_EQ(rangeDraws(source->calls), 6);
    source->rangeOffsets = {1249};
    EXPECT_EQ(internet.Avatar("https://gw.example"),
              "https://gw.example/ipfs/Qmd3W5DuhgHirLHGVixi6V76LhCkZUz6pnFt5AJBiyvHye/avatar/1249.jpg");
}

TEST(Internet, ColorChannelsFormatsAndGrey)
{
    // The same base value is used for all three channels. The draws are listed in the order red,
    // green, blue.
    struct Case
    {
        std::deque<long long> draws;
        std::uint8_t base;
        bool grayscale;
        ColorFormat format;
        const char *text;
    };
    // A channel is (draw + base) / 2 in whole numbers: with base 100 the draws 0, 3 and 5 give 50,
    // 51 and 52. The largest case, (256 + 255) / 2 = 255, still fits a byte. Greyscale repeats the
    // red value, so 254 / 2 = 127 gives 7f three times.
    const std::vector<Case> cases{
        {{254, 10, 100}, 0, true, ColorFormat::Hex, "#7f7f7f"},
        {{254, 10, 100}, 0, false, ColorFormat::Hex, "#7f0532"},
        {{256, 0, 1}, 0, false, ColorFormat::Delimited, "128,0,0"},
        {{256, 256, 256}, 255, false, ColorFormat::Rgb, "rgb(255,255,255)"},
        {{0, 3, 5}, 100, false, ColorFormat::Rgb, "rgb(50,51,52)"},
    };
    for (const Case &c : cases) {
        Internet internet;
        std::shared_ptr<ScriptedSource> source;
        internet.SetRandom(scriptedRandomizer(source));
        source->rangeOffsets = c.draws;
        EXPECT_EQ(internet.Color(c.base, c.base, c.base, c.grayscale, c.format), c.text);
        // Greyscale also draws all three channels although it shows only the first, so the flag
        // does not shift the values drawn after it.
        EXPECT_EQ(source->calls, QStringList({"range(0,257)", "range(0,257)", "range(0,257)"}));
    }
}

TEST(Internet, PasswordsOfTheEnginePatternAreWordCharacters)
{
    Internet internet;
    const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_]{12}$"));
    for (int seed = 0; seed < 200; ++seed) {
        internet.SetRandom(std::make_shared<Randomizer>(seed));
        const QString password = internet.Password(12, false, QStringLiteral("\\w"), QString());
        EXPECT_TRUE(word.match(password).hasMatch()) << password.toStdString();
    }
}

TEST(Internet, PasswordKeepsDrawingUntilACharacterFits)
{
    Internet internet;
    std::shared_ptr<ScriptedSource> source;
    internet.SetRandom(scriptedRandomizer(source));
    // ' ' and '#' are refused by the pattern, 'a' and 'Z' accepted.
    source->rangeOffsets = {0, 3, 'a' - 32, 'Z' - 32};
    // The prefix counts towards the length: "xy" leaves two characters to find, and with two
    // refusals that takes four draws.
    EXPECT_EQ(internet.Password(4, false, QStringLiteral("\\w"), QStringLiteral("xy")), "xyaZ");
    EXPECT_EQ(source->calls.size(), 4);
    source->calls.clear();
    // A prefix longer than the requested length is returned whole, neither cut nor extended, and
    // costs no draw.
    EXPECT_EQ(internet.Password(2, false, QStringLiteral("\\w"), QStringLiteral("long prefix")), "long prefix");
    EXPECT_TRUE(source->calls.isEmpty());
}

TEST(Internet, MemorablePasswordsAreAConsonantThenVowels)
{
    Internet internet;
    // One consonant and nine vowels make up the ten requested characters.
    const QRegularExpression shape(QStringLiteral("^[bcdfghjklmnpqrstvwxyz][aeiou]{9}$"));
    for (int seed = 0; seed < 100; ++seed) {
        internet.SetRandom(std::make_shared<Randomizer>(seed));
        const QString password = internet.Password(10, true);
        EXPECT_TRUE(shape.match(password).hasMatch()) << password.toStdString();
    }
}

TEST(Internet, PasswordPatternThatAcceptsNothingFailsInsteadOfLooping)
{
    Internet internet;
    // Three ways to accept nothing: the first pattern excludes all printable ASCII characters, the
    // second needs two digits while characters are tested one at a time, and the third is not a
    // valid expression.
    for (const QString &pattern : {QStringLiteral("[^\\x20-\\x7e]"), QStringLiteral("\\d{2}"), QStringLiteral("(")}) {
        std::shared_ptr<ScriptedSource> source;
        internet.SetRandom(scriptedRandomizer(source));
        EXPECT_THROW(internet.Password(8, false, pattern), vintrell::core::ArgumentError) << pattern.toStdString();
        // No calls means that the pattern is refused before drawing starts. A check made only
        // while drawing would loop forever on the first two patterns.
        EXPECT_TRUE(source->calls.isEmpty());
    }
    // A prefix that is already long enough needs no character at all.
    EXPECT_EQ(internet.Password(2, false, QStringLiteral("\\d{2}"), QStringLiteral("ab")), "ab");
}

TEST(Internet, UserNameShapes)
{
    // The first draw selects the shape: 0 is first name and number, 1 is both names with a
    // separator, 2 is both names with a separator and a number. In the second draw of shapes 1 and
    // 2, 0 means a dot and 1 an underscore.
    struct Case
    {
        std::deque<long long> draws;
        const char *name;
        int draws_made;
    };
    const std::vector<Case> cases{
        {{0, 42}, "Mary Ann42", 2},
        {{1, 0}, "Mary Ann.Van Dyke", 2},
        {{1, 1}, "Mary Ann_Van Dyke", 2},
        {{2, 1, 7}, "Mary Ann_Van Dyke7", 3},
    };
    for (const Case &c : cases) {
        Internet internet;
        std::shared_ptr<ScriptedSource> source;
        internet.SetRandom(scriptedRandomizer(source));
        source->rangeOffsets = c.draws;
        // The table keeps the spaces of the names for legibility; the generated name has none, so
        // they are removed before comparing.
        EXPECT_EQ(internet.UserNameUnicode(QStringLiteral("Mary Ann"), QStringLiteral("Van Dyke")),
                  QString(c.name).remove(' '));
        EXPECT_EQ(source->calls.size(), c.draws_made);
        // The separator is drawn before the number.
        if (c.draws_made == 3) {
            EXPECT_EQ(source->calls, QStringList({"range(0,3)", "range(0,2)", "range(0,100)"}));
        }
    }
}

TEST(Internet, UserNamesAreTransliteratedSlugs)
{
    Internet internet(QStringLiteral("de"));
    std::shared_ptr<ScriptedSource> source;
    internet.SetRandom(scriptedRandomizer(source));
    source->rangeOffsets = {1, 0};
    // The German table turns "Ö" into "Oe", while the accents of "Jérôme" and the cedilla are
    // simply lost. The slash is dropped by the slug step.
    EXPECT_EQ(internet.UserName(QStringLiteral("Jérôme"), QStringLiteral("Çelik/Öz")), "Jerome.CelikOez");
    Internet ru(QStringLiteral("ru"));
    const QRegularExpression slug(QStringLiteral("^[A-Za-z0-9._-]+$"));
    for (int seed = 0; seed < 100; ++seed) {
        ru.SetRandom(std::make_shared<Randomizer>(seed));
        const QString user = ru.UserName();
        EXPECT_TRUE(slug.match(user).hasMatch()) << user.toStdString();
    }
}

TEST(Internet, UserNamesAreTheSlugOfTheTransliteratedNamesInEveryLocale)
{
    // Plain ASCII names skip the transliteration tables; the result must not change by it.
    const QStringList names{QStringLiteral("Mary Ann"), QStringLiteral("O'Neil"), QStringLiteral("Jean-Luc"),
                            QStringLiteral("x_y.z"),    QStringLiteral("Zoë"),    QStringLiteral("Łukasz & Co")};
    // Both generators start from the same seed and make one user name per round, so they stay in
    // step through the whole list of names.
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        Internet internet(code);
        Internet reference(code);
        internet.SetRandom(std::make_shared<Randomizer>(6));
        reference.SetRandom(std::make_shared<Randomizer>(6));
        for (const QString &first : names) {
            // The order of the steps matters: transliterate the names first, then compose them,
            // then make the slug. A slug made first would strip letters such as "Ł" before they
            // could be mapped.
            const QString expected = Utils::Slugify(reference.UserNameUnicode(
                Transliterater::Translate(first, code), Transliterater::Translate(QStringLiteral("Lee"), code)));
            EXPECT_EQ(internet.UserName(first, QStringLiteral("Lee")), expected) << code.toStdString();
        }
    }
}

// The last step of a user name as documented: no leading, trailing or doubled dots, and "user"
// when nothing is left.
QString withoutStrayDots(const QString &slug)
{
    QString text;
    for (const QChar c : slug) {
        // A dot is kept only after a character that is not a dot, which covers leading and doubled
        // ones: "..a..b." becomes "a.b." here, and the loop below removes the last dot.
        if (c == u'.' && (text.isEmpty() || text.endsWith(u'.')))
            continue;
        text += c;
    }
    while (text.endsWith(u'.'))
        text.chop(1);
    // A slug made only of dots ends up empty and turns into "user".
    return text.isEmpty() ? QStringLiteral("user") : text;
}

TEST(Internet, DrawnEmailsAndUserNamesAreBuiltFromTheirOwnDrawsInEveryLocale)
{
    // Drawn names are written straight into the address; the reference draws the same values
    // one by one through the public pieces and composes them by the documented rule.
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        // One object is under test and the other replays its draws. Any extra or missing draw on
        // either side makes all later rounds differ.
        Internet internet(code);
        Internet reference(code);
        internet.SetRandom(std::make_shared<Randomizer>(77));
        reference.SetRandom(std::make_shared<Randomizer>(77));
        const auto userName = [&] {
            // First and last name are drawn in separate statements because the order in which
            // function arguments are evaluated is unspecified in C++.
            const QString first = reference.NameDataSet()->FirstName();
            const QString last = reference.NameDataSet()->LastName();
            return withoutStrayDots(Utils::Slugify(reference.UserNameUnicode(
                Transliterater::Translate(first, code), Transliterater::Translate(last, code))));
        };
        for (int i = 0; i < 40; ++i) {
            // The host has to be drawn before the user name, as Email() does; swapping these two
            // lines would give both sides different values.
            const QString host = reference.GetRandomArrayItem(QStringLiteral("free_email"));
            const QString user = userName();
            // An assertion, because after one mismatch the generators are out of step and the
            // remaining rounds would only repeat the failure.
            ASSERT_EQ(internet.Email(), user + u'@' + host) << code.toStdString() << " draw " << i;
            ASSERT_EQ(internet.UserName(), userName()) << code.toStdString() << " draw " << i;
        }
    }
}

TEST(Internet, UserNamesNeverStartOrEndWithADotOrDoubleIt)
{
    // The draws follow the shapes of UserNameShapes: shape, then separator, then number, as far as
    // the shape needs them.
    struct Case
    {
        const char *first;
        const char *last;
        std::deque<long long> draws;
        const char *user;
    };
    // Han characters have no Latin mapping here and transliterate to nothing.
    const std::vector<Case> cases{
        {"太郎", "山田", {1, 0}, "user"},
        {"太郎", "山田", {2, 0, 42}, "42"},
        {"太郎", "山田", {2, 1, 42}, "_42"},
        {"太郎", "山田", {0, 7}, "7"},
        {"St.", "John", {1, 0}, "St.John"},
        {"Ann", ".Lee.", {1, 0}, "Ann.Lee"},
    };
    for (const Case &c : cases) {
        Internet internet(QStringLiteral("ja"));
        std::shared_ptr<ScriptedSource> source;
        internet.SetRandom(scriptedRandomizer(source));
        source->rangeOffsets = c.draws;
        // Two empty names with a dot leave "." and then nothing, hence "user"; with the number 42
        // they leave ".42" and then "42". An underscore is not trimmed. "St." and "John" first
        // give "St..John", of which one dot goes.
        EXPECT_EQ(internet.UserName(QString::fromUtf8(c.first), QString::fromUtf8(c.last)), c.user);
        // Trimming happens after all draws are made, so names that vanish still use up the same
        // number of draws.
        EXPECT_EQ(source->calls.size(), c.draws.size());
    }
}

TEST(Internet, EmailPicksTheProviderFirstThenTheUserName)
{
    Internet internet;
    std::shared_ptr<ScriptedSource> source;
    internet.SetRandom(scriptedRandomizer(source));
    const QStringList free = localeList("internet", "free_email");
    // Provider index 2, shape 0 (first name and number), number 5.
    source->rangeOffsets = {2, 0, 5};
    EXPECT_EQ(internet.Email(QStringLiteral("Ann"), QStringLiteral("Lee")), "Ann5@" + free.at(2));
    EXPECT_EQ(source->calls, QStringList({QStringLiteral("range(0,%1)").arg(free.size()), "range(0,3)", "range(0,100)"}));

    source->calls.clear();
    // With the provider given there is no provider draw, so these offsets are the shape (both
    // names) and the separator (underscore). The suffix goes between the user name and the "@".
    source->rangeOffsets = {1, 1};
    EXPECT_EQ(internet.Email(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("corp.example"),
                             QStringLiteral("+x")),
              "Ann_Lee+x@corp.example");
    EXPECT_EQ(rangeDraws(source->calls), 2);
    const QString example = internet.ExampleEmail();
    EXPECT_TRUE(localeList("internet", "example_email").contains(example.section('@', 1)));
}

TEST(Internet, UrlsDrawTheProtocolBeforeTheDomain)
{
    Internet internet;
    std::shared_ptr<ScriptedSource> source;
    internet.SetRandom(scriptedRandomizer(source));
    // Only the protocol is scripted, with 1 standing for "https"; the source supplies the later
    // draws itself.
    source->rangeOffsets = {1};
    const QString url = internet.Url();
    EXPECT_TRUE(url.startsWith("https://"));
    EXPECT_EQ(source->calls.first(), "range(0,2)");
    EXPECT_EQ(source->calls.size(), 3); // protocol, first name, suffix
    EXPECT_EQ(internet.Url(QStringLiteral("ftp"), QStringLiteral("x.example")), "ftp://x.example");
}

TEST(Internet, DomainWordsAreLowerCaseWithoutUnsafeCharacters)
{
    const QRegularExpression unsafe(QStringLiteral("[\\\\ ~#&*{}/:<>?|\"'A-Z]"));
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        Internet internet(code);
        internet.SetRandom(std::make_shared<Randomizer>(21));
        for (int i = 0; i < 30; ++i) {
            const QString word = internet.DomainWord();
            EXPECT_FALSE(unsafe.match(word).hasMatch()) << code.toStdString() << " " << word.toStdString();
        }
    }
}

TEST(Internet, EveryLocaleMakesWellFormedEmailsAndUrls)
{
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        Internet internet(code);
        for (int seed = 0; seed < 40; ++seed) {
            internet.SetRandom(std::make_shared<Randomizer>(seed * 7919 + 1));
            for (int i = 0; i < 5; ++i) {
                const QString email = internet.Email();
                EXPECT_TRUE(emailShape.match(email).hasMatch()) << code.toStdString() << " " << email.toStdString();
                const QString text = internet.Url();
                // Strict mode makes QUrl report bad characters as errors; the default tolerant
                // mode would repair some of them and hide the fault.
                const QUrl url(text, QUrl::StrictMode);
                EXPECT_TRUE(url.isValid() && !url.host().isEmpty() && url.path().isEmpty())
                    << code.toStdString() << " " << text.toStdString();
                EXPECT_TRUE(url.scheme() == "http" || url.scheme() == "https");
                // Hosts of non-Latin first names are international domain names: they must have
                // an ASCII form of letter-digit-hyphen labels.
                const QString ace = QString::fromLatin1(QUrl::toAce(text.section("://", 1)));
                // QUrl::toAce() returns an empty string for a name it cannot convert, and the
                // pattern refuses that as well.
                EXPECT_TRUE(hostShape.match(ace).hasMatch()) << code.toStdString() << " " << text.toStdString();
            }
        }
    }
}

TEST(Internet, SameSeedSameValuesOnEveryThread)
{
    // Each run builds its own Internet object, so the threads share no Randomizer and equal
    // results depend on the seed alone.
    const auto run = [] {
        Internet internet(QStringLiteral("de"));
        internet.SetRandom(std::make_shared<Randomizer>(1234));
        QStringList values;
        for (int i = 0; i < 300; ++i) {
            values << internet.Email() << internet.UserName() << internet.Url() << internet.Ip()
                   << internet.Password(12, false, QStringLiteral("\\w"), QString()) << internet.UserAgent()
                   << internet.Ipv6() << internet.NameDataSet()->FullName();
        }
        return values;
    };
    const QStringList expected = run();
    for (const QStringList &result : runOnThreads(4, run))
        EXPECT_EQ(result, expected);
}

TEST(Internet, RootedPathsDrawTheWordCountThenTheWords)
{
    Internet internet;
    std::shared_ptr<ScriptedSource> source;
    internet.SetRandom(scriptedRandomizer(source, 31));
    const QString path = internet.UrlRootedPath(QStringLiteral("json"));
    ASSERT_FALSE(source->calls.isEmpty());
    // The upper bound is exclusive, so a path has one to three words.
    EXPECT_EQ(source->calls.first(), "range(1,4)");

    // The same draws made by hand from a randomizer of the same seed give the same path.
    Randomizer replay(std::make_shared<ScriptedSource>(31));
    QStringList words = replay.WordsArray(1, 3);
    for (QString &word : words)
        word = vintrell::core::ToLowerInvariant(Utils::Slugify(word));
    QString expected = u'/' + words.join(u'/');
    // A dot behind the last slash belongs to the last segment and is cut off with what follows:
    // "/a/b.c" becomes "/a/b", while "/a.b/c" stays as it is. Without any dot the index is -1 and
    // nothing is cut.
    if (expected.lastIndexOf(u'.') > expected.lastIndexOf(u'/'))
        expected.truncate(expected.lastIndexOf(u'.'));
    EXPECT_EQ(path, expected + ".json");
}

TEST(Internet, UrlWithPathDrawsThePathBeforeProtocolAndDomain)
{
    for (int seed = 1; seed <= 20; ++seed) {
        Internet internet;
        internet.SetRandom(std::make_shared<Randomizer>(seed));
        const QString url = internet.UrlWithPath();

        Internet replay;
        replay.SetRandom(std::make_shared<Randomizer>(seed));
        // Path, protocol and domain are drawn in separate statements to fix their order; in one
        // expression the replay would no longer mirror UrlWithPath() reliably.
        const QString path = replay.UrlRootedPath();
        const QString protocol = replay.Protocol();
        const QString domain = replay.DomainName();
        EXPECT_EQ(url, protocol + "://" + domain + path);
    }
    Internet internet;
    std::shared_ptr<ScriptedSource> source;
    internet.SetRandom(scriptedRandomizer(source));
    const QString given = internet.UrlWithPath(QStringLiteral("ftp"), QStringLiteral("files.example"), QStringLiteral(".txt"));
    EXPECT_TRUE(given.startsWith("ftp://files.example/")) << given.toStdString();
    // The extension is given with its own dot, which must not be doubled.
    EXPECT_TRUE(given.endsWith(".txt") && !given.endsWith("..txt")) << given.toStdString();
    EXPECT_FALSE(source->calls.contains("range(0,2)")) << "a given protocol is not drawn";
}

TEST(Internet, RootedPathExtensionReplacesTheLastSegmentsOwn)
{
    struct Case
    {
        // No value and an empty string differ: std::nullopt leaves the last segment without any
        // extension, while an empty string still adds the dot.
        std::optional<QString> ext;
        const char *ending; // a regular expression for the last segment
    };
    // "json" and ".json" must give the same ending, and "tar.gz" is added whole. The part before
    // the dot may be empty, so most patterns use "*" there.
    const std::vector<Case> cases{
        {QStringLiteral("json"), "^[a-z0-9_-]*\\.json$"},
        {QStringLiteral(".json"), "^[a-z0-9_-]*\\.json$"},
        {QStringLiteral("tar.gz"), "^[a-z0-9_-]*\\.tar\\.gz$"},
        {std::nullopt, "^[a-z0-9_-]+$"},
        {QString(), "^[a-z0-9_-]*\\.$"},
    };
    for (const Case &c : cases) {
        Internet internet;
        for (int seed = 0; seed < 60; ++seed) {
            internet.SetRandom(std::make_shared<Randomizer>(seed));
            const QString path = internet.UrlRootedPath(c.ext);
            const QString last = path.section(u'/', -1);
            EXPECT_TRUE(QRegularExpression(c.ending).match(last).hasMatch())
                << c.ext.value_or("(none)").toStdString() << " " << path.toStdString();
        }
    }
}

TEST(Internet, EveryLocaleMakesWellFormedUrlsWithPaths)
{
    // One to three segments, matching the word count drawn for a path. The characters are plain
    // ASCII in every locale, although the host may not be.
    const QRegularExpression pathShape(QStringLiteral("^(/[a-z0-9._-]+){1,3}$"));
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        Internet internet(code);
        for (int seed = 0; seed < 25; ++seed) {
            internet.SetRandom(std::make_shared<Randomizer>(seed * 104729 + 3));
            const QString text = internet.UrlWithPath(std::nullopt, std::nullopt, QStringLiteral("html"));
            const QUrl url(text, QUrl::StrictMode);
            EXPECT_TRUE(url.isValid() && !url.host().isEmpty()) << code.toStdString() << " " << text.toStdString();
            EXPECT_TRUE(url.scheme() == "http" || url.scheme() == "https");
            EXPECT_TRUE(pathShape.match(url.path()).hasMatch()) << code.toStdString() << " " << text.toStdString();
            EXPECT_TRUE(url.path().endsWith(".html"));
        }
    }
}

TEST(Internet, ADomainWordIsTheLowerCaseFirstNameWithoutWhatCannotStandInAHost)
{
    // Against the whole rule applied to the same draw of a first name, in every locale: plain
    // ASCII names skip it and must come out the same.
    const QRegularExpression unsafe(QStringLiteral("[\\\\ ~#&*{}/:<>?|\"']|[^\\p{L}\\p{M}\\p{Nd}-]"),
                                    QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        Internet internet(code);
        // A Name data set with the same seed can stand in for the draws because a domain word
        // consumes exactly what one first name does.
        Name name(code);
        internet.SetRandom(std::make_shared<Randomizer>(5150));
        name.SetRandom(std::make_shared<Randomizer>(5150));
        for (int i = 0; i < 300; ++i) {
            // Lower-casing comes before the removal. Letters, combining marks and digits of any
            // script stay, as does the hyphen.
            const QString expected = vintrell::core::ToLowerInvariant(name.FirstName()).remove(unsafe);
            ASSERT_EQ(internet.DomainWord(), expected) << code.toStdString();
        }
    }
}

TEST(Internet, DomainWordsOfOddLocaleNamesAreHostLabels)
{
    // These locales hold first names with "+", ",", a typographic apostrophe, a joiner or a
    // replacement character; none of them may reach a host name.
    const QRegularExpression label(QStringLiteral("^[\\p{L}\\p{M}\\p{Nd}-]+$"));
    for (const char *code : {"en_AU_ocker", "fr", "it", "fa", "uk"}) {
        Internet internet(QString::fromLatin1(code));
        internet.SetRandom(std::make_shared<Randomizer>(77));
        QSet<QString> seen;
        // Many draws are needed so that the few odd names of a locale have a good chance to turn
        // up.
        for (int i = 0; i < 4000; ++i) {
            const QString word = internet.DomainWord();
            seen.insert(word);
            EXPECT_TRUE(label.match(word).hasMatch()) << code << " " << word.toStdString();
            EXPECT_FALSE(QUrl::toAce(word + QStringLiteral(".com")).isEmpty()) << code << " " << word.toStdString();
        }
        if (QLatin1String(code) == QLatin1String("en_AU_ocker")) {
            // Guards against an empty success: without this name among the draws, the checks above
            // would not have met a plus sign at all.
            EXPECT_TRUE(seen.contains("mia3")) << "the name with a plus sign was not drawn";
        }
    }
}

} // namespace

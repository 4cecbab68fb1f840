/*
 * Tests a range of data sets, from hacker phrases to file names and sample exceptions, against the
 * lists and formats they are built from. Some tests script the random source: they queue offsets,
 * then compare the text or the recorded ranges. Others run seeded randomizers and check membership
 * or a regular expression. The file name and exception tests also replay: a second System with an
 * equal seed makes the same draws by hand and the results must match, so the order of draws is
 * part of what they fix.
 */
#include "fakedata/datasets/databasedataset.h"
#include "fakedata/datasets/hacker.h"
#include "fakedata/datasets/images.h"
#include "fakedata/datasets/music.h"
#include "fakedata/datasets/rant.h"
#include "fakedata/datasets/system.h"
#include "fakedata/datasets/vehicle.h"
#include "fakedata/errors.h"
#include "fakedata/notimplementederror.h"

#include "core/valueerrors.h"

#include "tests/fakedata/datasettesting.h"
#include "tests/fakedata/onthreads.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;
using namespace vintrell::fakedata::testing;

namespace {

// Wraps plain strings in the array type that Get returns, keeping their order so that a scripted
// offset is the index into texts.
BArrayPtr textList(const QStringList &texts)
{
    auto list = std::make_shared<BArray>();
    for (const QString &text : texts)
        list->Add(std::make_shared<BValue>(text));
    return list;
}

/// A hacker data set whose phrases come from the test.
class FixtureHacker : public Hacker
{
public:
    QStringList phrases;
    using Hacker::Get;
    BValuePtr Get(const QString &category, const QString &path) const override
    {
        // Only the path is compared, so the category does not matter; the word lists still come
        // from the real data through Hacker::Get.
        if (path == u"phrase")
            return textList(phrases);
        return Hacker::Get(category, path);
    }
};

TEST(Hacker, PhraseDrawsAllFiveWordsInOrderAndRepeatsTheSameNoun)
{
    FixtureHacker hacker;
    hacker.phrases = {QStringLiteral("{{noun}}, {{noun}} and {{noun}} {{verb}}")};
    std::shared_ptr<ScriptedSource> source;
    hacker.SetRandom(scriptedRandomizer(source));
    // The 0 picks the only phrase. Then 1 to 5 go to abbreviation, adjective, ingverb, noun and
    // verb, so the noun is item 4 and the verb item 5. The five words are drawn although this
    // phrase uses two of them, and the one noun fills its three places.
    source->rangeOffsets = {0, 1, 2, 3, 4, 5};

    const QString phrase = hacker.Phrase();

    const auto count = [](const char *path) { return localeList("hacker", path).size(); };
    const QStringList expectedCalls{
        QStringLiteral("range(0,1)"),
        QStringLiteral("range(0,%1)").arg(count("abbreviation")),
        QStringLiteral("range(0,%1)").arg(count("adjective")),
        QStringLiteral("range(0,%1)").arg(count("ingverb")),
        QStringLiteral("range(0,%1)").arg(count("noun")),
        QStringLiteral("range(0,%1)").arg(count("verb")),
    };
    EXPECT_EQ(source->calls, expectedCalls);
    const QString noun = localeList("hacker", "noun").at(4);
    const QString verb = localeList("hacker", "verb").at(5);
    EXPECT_EQ(phrase, noun + ", " + noun + " and " + noun + " " + verb);
}

TEST(Hacker, RealPhrasesLeaveNoPlaceholder)
{
    Hacker hacker;
    hacker.SetRandom(std::make_shared<Randomizer>(11));
    for (int i = 0; i < 200; ++i) {
        const QString phrase = hacker.Phrase();
        // Placeholders are written in double braces, so an open brace left in the text means one
        // was not filled.
        EXPECT_FALSE(phrase.contains(u'{')) << phrase.toStdString();
        EXPECT_FALSE(phrase.isEmpty());
    }
}

TEST(EnglishOnlyDataSets, ReadEnglishAndPickFromTheirLists)
{
    Music music;
    Rant rant;
    Vehicle vehicle;
    // Qualified because both namespaces opened above have a Database.
    datasets::Database database;
    EXPECT_EQ(music.Locale(), "en");
    EXPECT_EQ(rant.Category(), "rant");
    EXPECT_EQ(database.Category(), "database");
    const auto seeded = [] { return std::make_shared<Randomizer>(5); };
    music.SetRandom(seeded());
    vehicle.SetRandom(seeded());
    database.SetRandom(seeded());
    struct Case
    {
        const char *category;
        const char *path;
        std::function<QString()> draw;
    };
    const std::vector<Case> cases{
        {"music", "genre", [&] { return music.Genre(); }},
        {"vehicle", "manufacturer", [&] { return vehicle.Manufacturer(); }},
        {"vehicle", "model", [&] { return vehicle.Model(); }},
        {"vehicle", "type", [&] { return vehicle.Type(); }},
        {"vehicle", "fuel", [&] { return vehicle.Fuel(); }},
        {"database", "column", [&] { return database.Column(); }},
        {"database", "type", [&] { return database.Type(); }},
        {"database", "collation", [&] { return database.Collation(); }},
        {"database", "engine", [&] { return database.Engine(); }},
    };
    for (const Case &c : cases) {
        const QStringList list = localeList(c.category, c.path);
        ASSERT_FALSE(list.isEmpty()) << c.category << "." << c.path;
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(list.contains(c.draw())) << c.category << "." << c.path;
    }
}

TEST(Rant, ReviewNamesTheProductAndReviewsAreIndependentDraws)
{
    Rant rant;
    std::shared_ptr<ScriptedSource> source;
    rant.SetRandom(scriptedRandomizer(source));
    const QStringList reviews = localeList("rant", "review");
    ASSERT_FALSE(reviews.isEmpty());
    // Index of the first review that contains $product, which is then queued as the offset that
    // picks it. It equals the list size if there is none, so the ASSERT must come before at().
    const int withProduct = static_cast<int>(std::find_if(reviews.begin(), reviews.end(),
                                                          [](const QString &r) { return r.contains("$product"); }) -
                                             reviews.begin());
    ASSERT_LT(withProduct, reviews.size()) << "no review names the product";
    source->rangeOffsets = {withProduct};
    const QString review = rant.Review(QStringLiteral("Widget"));
    EXPECT_EQ(review, QString(reviews.at(withProduct)).replace("$product", "Widget"));
    EXPECT_FALSE(review.contains("$product"));

    source->calls.clear();
    EXPECT_EQ(rant.Reviews(QStringLiteral("Widget"), 3).size(), 3);
    EXPECT_EQ(rangeDraws(source->calls), 3);
    EXPECT_TRUE(rant.Reviews(QStringLiteral("Widget"), 0).isEmpty());
}

TEST(Vehicle, VinHasSeventeenCharactersFromItsSets)
{
    Vehicle vehicle;
    // Ten characters, a letter, one more character, then a five-digit number without a leading
    // zero: 10 + 1 + 1 + 5 = 17. The strict classes leave out I, O and Q; the loose ones allow the
    // whole alphabet.
    const QRegularExpression strictShape(QStringLiteral("^[0-9A-HJ-NPR-Z]{10}[A-HJ-NPR-Z][0-9A-HJ-NPR-Z][1-9][0-9]{4}$"));
    const QRegularExpression looseShape(QStringLiteral("^[0-9A-Z]{10}[A-Z][0-9A-Z][1-9][0-9]{4}$"));
    for (int seed = 0; seed < 300; ++seed) {
        vehicle.SetRandom(std::make_shared<Randomizer>(seed));
        const QString strict = vehicle.Vin(true);
        EXPECT_TRUE(strictShape.match(strict).hasMatch()) << strict.toStdString();
        EXPECT_TRUE(looseShape.match(vehicle.Vin(false)).hasMatch());
    }
}

TEST(Vehicle, VinDrawsTwelveCharactersThenTheNumber)
{
    Vehicle vehicle;
    std::shared_ptr<ScriptedSource> source;
    vehicle.SetRandom(scriptedRandomizer(source));
    vehicle.Vin(true);
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected << "range(0,33)";
    // Without I, O and Q there are 23 letters, and with the ten digits 33 characters. The eleventh
    // position takes letters only, hence range(0,23). The closing number is a single draw from
    // 10000 to 99999, not five digit draws.
    expected << "range(0,23)" << "range(0,33)" << "range(10000,100000)";
    EXPECT_EQ(source->calls, expected);
}

TEST(Images, UrlsFollowTheirServicesShapes)
{
    Images images;
    EXPECT_EQ(images.Category(), "image");
    // Grayscale shows up as /g before the size and blur as a trailing &blur; the next call, with
    // both off, has neither.
    EXPECT_TRUE(images.PicsumUrl(200, 300, true, true, 10).endsWith("/g/200/300/?image=10&blur"));
    EXPECT_TRUE(images.PicsumUrl(200, 300, false, false, 10).endsWith(".photos/200/300/?image=10"));
    // Keywords are trimmed and joined by commas, and the flag after grayscale chooses between /all
    // and /any.
    EXPECT_TRUE(images.LoremFlickrUrl(640, 480, QStringLiteral("cats, dogs"), false, true, 5)
                    .endsWith("/640/480/cats,dogs/all?lock=5"));
    // The empty entry between the two commas is dropped, and a lock of -1 leaves out the lock
    // query.
    EXPECT_TRUE(images.LoremFlickrUrl(640, 480, QStringLiteral(" cats ,,dogs "), true, false, -1)
                    .endsWith("/g/640/480/cats,dogs/any"));
    EXPECT_TRUE(images.PlaceImgUrl(10, 20, PlaceImgCategory::Tech, PlaceImgFilter::Sepia).endsWith("/10/20/tech/sepia"));
    EXPECT_TRUE(images.PlaceImgUrl(10, 20, PlaceImgCategory::Any, PlaceImgFilter::Grayscale).endsWith("/10/20/any/grayscale"));
    EXPECT_TRUE(images.PlaceImgUrl(10, 20, PlaceImgCategory::People).endsWith("/10/20/people"));
    // The space becomes %20 and é its two UTF-8 bytes, %C3%A9, while & and / are kept as they are.
    // Without a text the query is left out altogether.
    EXPECT_EQ(images.PlaceholderUrl(30, 40, QStringLiteral("a b&c/é")),
              Images::PlaceholderBase + "30x40/cccccc/9c9c9c.png?text=a%20b&c/%C3%A9");
    EXPECT_EQ(images.PlaceholderUrl(30, 40), Images::PlaceholderBase + "30x40/cccccc/9c9c9c.png");
}

TEST(Images, DrawsOnlyWhatIsNotGiven)
{
    Images images;
    std::shared_ptr<ScriptedSource> source;
    images.SetRandom(scriptedRandomizer(source));
    // Only the first call lacks an image number, so it alone draws; the next two are given a
    // number and a lock. The single recorded range shows this, and 17 counted from its low end 0
    // is image 17.
    source->rangeOffsets = {17};
    EXPECT_TRUE(images.PicsumUrl(1, 2).endsWith("?image=17"));
    images.PicsumUrl(1, 2, false, false, 3);
    images.LoremFlickrUrl(1, 2, std::nullopt, false, false, 9);
    EXPECT_EQ(source->calls, QStringList{"range(0,1085)"});
    source->rangeOffsets = {42};
    EXPECT_TRUE(images.LoremFlickrUrl(1, 2).endsWith("/1/2?lock=42"));
}

TEST(Images, DataUriIsAnEncodedSvgOfTheSize)
{
    Images images;
    // The odd sizes show the integer halving of the text position: 101 / 2 is 50 and 51 / 2 is 25.
    // No text is passed, so the label falls back to the size, 101x51.
    const QString uri = images.DataUri(101, 51, QStringLiteral("red"));
    const QString prefix = QStringLiteral("data:image/svg+xml;charset=UTF-8,");
    ASSERT_TRUE(uri.startsWith(prefix));
    const QString encoded = uri.mid(prefix.size());
    // After the prefix only unreserved characters and percent escapes may appear, so the spaces,
    // quotes and angle brackets of the SVG have to be escaped.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9\\-._~%]*$")).match(encoded).hasMatch());
    const QString svg = QUrl::fromPercentEncoding(encoded.toLatin1());
    EXPECT_TRUE(svg.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" baseProfile=\"full\""));
    EXPECT_TRUE(svg.contains("width=\"101\" height=\"51\""));
    EXPECT_TRUE(svg.contains("<rect width=\"100%\" height=\"100%\" fill=\"red\""));
    EXPECT_TRUE(svg.contains("x=\"50\" y=\"25\""));
    EXPECT_TRUE(svg.contains(">101x51</text>"));
}

TEST(System, MimeTablesComeFromTheLocaleListInOrder)
{
    System system;
    const QStringList keys = system.MimeKeys();
    ASSERT_GT(keys.size(), 100);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    for (const QString &type : system.Types())
        EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const QString &k) { return k.startsWith(type + "/"); }));
    // begin and end come from two calls, which form a valid range only while Types returns a
    // reference to the same list.
    EXPECT_EQ(QSet<QString>(system.Types().begin(), system.Types().end()).size(), system.Types().size());
    EXPECT_TRUE(system.Exts().contains("pdf"));
}

TEST(System, ExtensionsBelongToTheirType)
{
    System system;
    system.SetRandom(std::make_shared<Randomizer>(9));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(system.FileExt(QStringLiteral("application/pdf")), "pdf");
        // A MIME type that is not in the table gives one of the known extensions instead of
        // failing.
        EXPECT_TRUE(system.Exts().contains(system.FileExt(QStringLiteral("no/such-type"))));
        EXPECT_TRUE(system.Exts().contains(system.CommonFileExt()));
        EXPECT_TRUE(system.MimeKeys().contains(system.MimeType()));
        EXPECT_TRUE(system.Types().contains(system.FileType()));
        EXPECT_TRUE(System::CommonFileTypes().contains(system.CommonFileType()));
        EXPECT_TRUE(localeList("system", "directoryPaths").contains(system.DirectoryPath()));
    }
}

// A hub is built per column, on several threads at once; the MIME tables they read are shared.
TEST(System, SystemsBuiltOnSeveralThreadsDrawAlike)
{
    const auto draws = [] {
        System system(QStringLiteral("de"));
        system.SetRandom(std::make_shared<Randomizer>(21));
        QStringList made;
        // The inner MimeType call draws again, so the extension belongs to a second type and not
        // to the one just added.
        for (int i = 0; i < 200; ++i)
            made << system.MimeType() << system.FileExt(system.MimeType()) << system.FileType();
        return made;
    };
    const QStringList expected = draws();
    for (const QStringList &result : runOnThreads(4, draws))
        EXPECT_EQ(result, expected);
}

TEST(System, VersionsAndDeviceTokensHaveTheirShapes)
{
    System system;
    system.SetRandom(std::make_shared<Randomizer>(4));
    struct Case
    {
        std::function<QString()> draw;
        const char *shape;
    };
    // Semver has three one-digit parts and Version four. An Android id is the fixed APA91 plus 178
    // characters, 183 in all, from a set without the lowercase d.
    const std::vector<Case> cases{
        {[&] { return system.Semver(); }, "^[0-9]\\.[0-9]\\.[0-9]$"},
        {[&] { return system.Version().ToString(); }, "^[0-9]\\.[0-9]\\.[0-9]\\.[0-9]$"},
        {[&] { return system.AndroidId(); }, "^APA91[0-9abce-zA-Z_-]{178}$"},
        {[&] { return system.ApplePushToken(); }, "^[0-9a-f]{64}$"},
        {[&] { return system.BlackBerryPin(); }, "^[0-9a-f]{8}$"},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < 20; ++i) {
            const QString value = c.draw();
            EXPECT_TRUE(QRegularExpression(c.shape).match(value).hasMatch()) << value.toStdString();
        }
    }
}

/// words "." ext as System makes a file name of them.
QString expectedFileName(const QString &words, const QString &ext)
{
    // For example, words "Ab, cd" with extension "tar.gz" become "ab__cd.tar.gz": the comma and
    // the space are each replaced, while dots are kept.
    QString name = words + u'.' + ext;
    name.replace(QRegularExpression(QStringLiteral("[ ,\\\\/-]")), QStringLiteral("_"));
    return vintrell::core::ToLowerInvariant(name).trimmed();
}

TEST(System, FileNamesDrawTheWordsThenTheExtension)
{
    struct Case
    {
        const char *name;
        // made runs the method under test; replayed rebuilds the result from a randomizer with the
        // same seed, which the System passed to it also uses.
        std::function<QString(System &)> made;
        std::function<QString(Randomizer &, System &)> replayed;
    };
    const std::vector<Case> cases{
        {"FileName", [](System &s) { return s.FileName(); },
         [](Randomizer &r, System &s) {
             // Kept in a variable so that the words are drawn before the extension. As two
             // arguments of one call, their order would be unspecified and the replay could drift.
             const QString words = r.Words();
             return expectedFileName(words, s.FileExt());
         }},
        {"FileName(tar.gz)", [](System &s) { return s.FileName(QStringLiteral("tar.gz")); },
         [](Randomizer &r, System &) { return expectedFileName(r.Words(), QStringLiteral("tar.gz")); }},
        {"CommonFileName", [](System &s) { return s.CommonFileName(); },
         [](Randomizer &r, System &s) {
             const QString words = r.Words();
             return expectedFileName(words, s.CommonFileExt());
         }},
        {"FilePath", [](System &s) { return s.FilePath(); },
         [](Randomizer &r, System &s) {
             const QString directory = s.DirectoryPath();
             const QString words = r.Words();
             return directory + u'/' + expectedFileName(words, s.FileExt());
         }},
    };
    for (const Case &c : cases) {
        for (int seed = 1; seed <= 25; ++seed) {
            System made;
            made.SetRandom(std::make_shared<Randomizer>(seed));
            System replay;
            const auto r = std::make_shared<Randomizer>(seed);
            // replay and the lambda must share r: draws made through either one move the same
            // stream.
            replay.SetRandom(r);
            EXPECT_EQ(c.made(made), c.replayed(*r, replay)) << c.name << " seed " << seed;
        }
    }

    System system;
    std::shared_ptr<ScriptedSource> source;
    system.SetRandom(scriptedRandomizer(source));
    system.FileName();
    EXPECT_EQ(source->calls.first(), "range(1,4)"); // the word count comes first
    source->calls.clear();
    system.FilePath();
    EXPECT_EQ(source->calls.first(), QStringLiteral("range(0,%1)").arg(localeList("system", "directoryPaths").size()));
}

TEST(System, FileNamesAndPathsAreWellFormedInEveryLocale)
{
    // The slash is missing from this pattern because a name is tested for it separately, and in a
    // path the part after the last slash cannot hold one.
    const QRegularExpression forbidden(QStringLiteral("[ ,\\\\-]|^\\s|\\s$"));
    for (const QString &code : vintrell::fakedata::Database::GetAllLocales()) {
        System system(code);
        const QStringList directories = localeList("system", "directoryPaths", code);
        for (int seed = 0; seed < 20; ++seed) {
            system.SetRandom(std::make_shared<Randomizer>(seed * 7877 + 5));
            const QString name = system.FileName();
            EXPECT_FALSE(forbidden.match(name).hasMatch()) << code.toStdString() << " " << name.toStdString();
            EXPECT_FALSE(name.contains(u'/'));
            EXPECT_EQ(name, vintrell::core::ToLowerInvariant(name));
            // Names are lowercased as a whole, so the known extension is lowercased before the
            // comparison.
            const auto hasKnownExtension = [&](const QString &file) {
                return std::any_of(system.Exts().begin(), system.Exts().end(),
                                   [&](const QString &ext) { return file.endsWith(u'.' + ext.toLower()); });
            };
            EXPECT_TRUE(hasKnownExtension(name)) << name.toStdString();
            const QString common = system.CommonFileName();
            EXPECT_TRUE(hasKnownExtension(common)) << common.toStdString();
            const QString path = system.FilePath();
            // A directory may contain slashes itself but a file name does not, so the last slash
            // is the boundary. It is -1 when there is none and 0 when nothing stands before it;
            // both stop the test.
            const qsizetype slash = path.lastIndexOf(u'/');
            ASSERT_GT(slash, 0) << path.toStdString();
            EXPECT_TRUE(directories.contains(path.left(slash))) << path.toStdString();
            EXPECT_FALSE(forbidden.match(path.mid(slash + 1)).hasMatch()) << path.toStdString();
        }
    }
}

TEST(System, ExceptionChoosesItsKindFirstThenDrawsItsWords)
{
    using vintrell::core::ArgumentError;
    struct Case
    {
        // Offset queued for the first draw, range(0,12), and so the kind that Exception makes.
        int kind;
        const char *typeName;
        // The message (and argument or file name) made by hand from the same draws.
        std::function<void(const std::exception &, Randomizer &, System &)> check;
    };
    const auto wordsMessage = [](const std::exception &e, Randomizer &r, System &) {
        EXPECT_EQ(vintrell::core::messageOf(e), r.Words());
    };
    const auto fixedMessage = [](const char *text) {
        return [text](const std::exception &e, Randomizer &, System &) { EXPECT_EQ(vintrell::core::messageOf(e), text); };
    };
    const std::vector<Case> cases{
        {0, "ArgumentException",
         [](const std::exception &e, Randomizer &r, System &) {
             // Message first, then parameter; the next kind draws them the other way round, so the
             // order of these locals is part of the check.
             const QString message = r.Words();
             const QString parameter = r.Word();
             // The cast to a reference throws bad_cast if the exception has another type, so a
             // wrong kind cannot pass quietly.
             const auto &error = dynamic_cast<const ArgumentError &>(e);
             EXPECT_EQ(error.message(), message);
             EXPECT_EQ(error.argument(), parameter);
         }},
        {1, "ArgumentNullError",
         [](const std::exception &e, Randomizer &r, System &) {
             const QString parameter = r.Word();
             const QString message = r.Words();
             const auto &error = dynamic_cast<const ArgumentError &>(e);
             EXPECT_EQ(error.message(), message);
             EXPECT_EQ(error.argument(), parameter);
         }},
        {2, "BadImageFormatError",
         [](const std::exception &e, Randomizer &r, System &) {
             const QString message = r.Words();
             const QString fileName = r.Word();
             const auto &error = dynamic_cast<const SampleError &>(e);
             EXPECT_EQ(error.message(), message);
             EXPECT_EQ(error.fileName(), fileName);
         }},
        {3, "IndexOutOfRangeError", wordsMessage},
        {4, "ArithmeticError", wordsMessage},
        {5, "OutOfMemoryError", wordsMessage},
        {6, "FormatError", wordsMessage},
        {7, "DivideByZeroError", fixedMessage("Attempted to divide by zero.")},
        {8, "EndOfStreamError", wordsMessage},
        {9, "FileNotFoundError",
         [](const std::exception &e, Randomizer &, System &s) {
             const auto &error = dynamic_cast<const SampleError &>(e);
             EXPECT_EQ(error.message(), "File not found...");
             // The message is fixed, so the draws go to the file name, which the replay System
             // makes with its own FileName.
             EXPECT_EQ(error.fileName(), s.FileName());
         }},
        {10, "NotImplementedError", fixedMessage("The method or operation is not implemented.")},
        {11, "UnauthorizedAccessError", fixedMessage("Attempted to perform an unauthorized operation.")},
    };
    for (const Case &c : cases) {
        System system;
        std::shared_ptr<ScriptedSource> source;
        system.SetRandom(scriptedRandomizer(source, 40 + c.kind));
        // Only the kind is scripted. Later draws fall back to the generator seeded with 40 + kind,
        // for example 49 for kind 9.
        source->rangeOffsets = {c.kind};
        const std::exception_ptr failure = system.Exception();
        // Rethrowing a null exception_ptr is undefined behaviour, so the test has to stop here.
        ASSERT_TRUE(failure);
        EXPECT_EQ(source->calls.first(), "range(0,12)");
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            EXPECT_EQ(vintrell::core::typeNameOf(e), c.typeName) << c.kind;
            // The scripted choice left the seeded fallback untouched: a randomizer of the same
            // seed replays the draws that followed it.
            System replay;
            const auto r = std::make_shared<Randomizer>(std::make_shared<ScriptedSource>(40 + c.kind));
            replay.SetRandom(r);
            c.check(e, *r, replay);
        }
    }
}

} // namespace

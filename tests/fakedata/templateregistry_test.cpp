// Every data-set method that templates can call, called once through a template and once
// directly on a hub of the same seed: the two must give the same text, so a template reaches
// the right method with the right converted arguments and defaults.
#include "fakedata/detail/templateconvert.h"
#include "fakedata/faker.h"
#include "fakedata/tokenizer.h"

#include "core/error.h"

#include "datasettesting.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <functional>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;
using vintrell::core::DateTime;
using vintrell::core::DateTimeOffset;
using vintrell::core::Decimal;
using vintrell::core::TimeOfDay;
using vintrell::core::TimeSpan;
using vintrell::fakedata::detail::TemplateText;
using Day = vintrell::core::Date;

namespace {

// One call in its two forms. The direct form has to return the very text the template writes, so
// its lambda also turns the result into text: lists are joined with commas, dates and coordinates
// go through TemplateText, and plain numbers through QString::number.
struct TemplateCase
{
    // UTF-8, as some arguments have letters outside ASCII. It must be exactly one call with its
    // braces and nothing around it, because calledName cuts two characters from each end and takes
    // the rest as the call.
    const char *text;
    std::function<QString(Faker &)> direct;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of TemplateCase. Without it a failing case would be shown as the raw bytes of the struct instead
// of its template text.
void PrintTo(const TemplateCase &c, std::ostream *os) { *os << c.text; }

/// A hub on a fixed seed and a fixed reference date, so relative dates repeat too.
std::unique_ptr<Faker> seededHub(int seed)
{
    auto hub = std::make_unique<Faker>(QStringLiteral("en"));
    // Every hub gets a Randomizer of its own. If two hubs shared one, the draws of the first call
    // would move the sequence on and the second call would no longer start at the same point.
    hub->SetRandom(std::make_shared<Randomizer>(seed));
    hub->SetDateTimeReference(DateTime(2024, 5, 17, 10, 30, 0));
    return hub;
}

// Turns a stored exception into "type name: message", so that two hubs' exceptions can be compared
// as text; comparing the pointers would tell only whether both hold the same object. The pointer
// must not be null, which std::rethrow_exception does not allow.
QString failureText(const std::exception_ptr &failure)
{
    try {
        // Rethrowing is the standard way to reach the object behind an exception_ptr. An exception
        // that does not derive from std::exception would pass the handler below and leave this
        // function.
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return vintrell::core::typeNameOf(e) + ": " + vintrell::core::messageOf(e);
    }
}

// The same moments as the texts 2020-01-01 and 2021-06-30T12:00:00 in the table below. A date
// without a time stands for midnight, so a change to one form needs the same change in the other.
const DateTime jan2020(2020, 1, 1);
const DateTime jun2021(2021, 6, 30, 12, 0, 0);
// The second argument is the offset in minutes: 120 is the +02:00 of the template texts and -300
// is their -05:00. Counted in UTC the range runs from 06:00 on 1 January to 13:00 on 1 March, so
// it is in order although the offsets differ.
const DateTimeOffset offsetFrom(DateTime(2020, 1, 1, 8, 0, 0), 120);
const DateTimeOffset offsetTo(DateTime(2020, 3, 1, 8, 0, 0), -300);

// The table behind both the call-by-call comparison and the check that no registered data-set
// method was forgotten. A method newly registered for templates needs an entry here, or
// EveryDataSetEntryHasACall fails; an entry whose method is no longer registered fails there too.
const std::vector<TemplateCase> &cases()
{
    // Arguments have to mean the same in both forms, though they are often written differently:
    // the timespan 1.12:00:00 is one day and twelve hours, so the direct call passes 36 hours.
    // Where the template leaves arguments out, the direct call does so as well, or passes
    // std::nullopt as for url(ftp), which puts the defaults under test. Dates given without a
    // reference rest on the one seededHub sets.
    static const std::vector<TemplateCase> table{
        // lorem
        {"{{lorem.word}}", [](Faker &f) { return f.Lorem()->Word(); }},
        {"{{lorem.words(4)}}", [](Faker &f) { return f.Lorem()->Words(4).join(','); }},
        {"{{lorem.letter(5)}}", [](Faker &f) { return f.Lorem()->Letter(5); }},
        {"{{lorem.sentence}}", [](Faker &f) { return f.Lorem()->Sentence(); }},
        {"{{lorem.sentence(4,2)}}", [](Faker &f) { return f.Lorem()->Sentence(4, 2); }},
        {"{{lorem.sentences(3)}}", [](Faker &f) { return f.Lorem()->Sentences(3); }},
        {"{{lorem.paragraph(2)}}", [](Faker &f) { return f.Lorem()->Paragraph(2); }},
        {"{{lorem.paragraphs(2)}}", [](Faker &f) { return f.Lorem()->Paragraphs(2); }},
        {"{{lorem.paragraphs(1,3,|)}}", [](Faker &f) { return f.Lorem()->Paragraphs(1, 3, QStringLiteral("|")); }},
        {"{{lorem.text}}", [](Faker &f) { return f.Lorem()->Text(); }},
        {"{{lorem.lines(2)}}", [](Faker &f) { return f.Lorem()->Lines(2); }},
        {"{{lorem.slug(4)}}", [](Faker &f) { return f.Lorem()->Slug(4); }},
        // finance
        {"{{finance.account(10)}}", [](Faker &f) { return f.Finance()->Account(10); }},
        {"{{finance.accountName}}", [](Faker &f) { return f.Finance()->AccountName(); }},
        {"{{finance.amount(5,10,3)}}", [](Faker &f) { return f.Finance()->Amount(Decimal(5), Decimal(10), 3).ToString(); }},
        {"{{finance.transactionType}}", [](Faker &f) { return f.Finance()->TransactionType(); }},
        {"{{finance.currency(true)}}", [](Faker &f) { return f.Finance()->Currency(true).Code; }},
        {"{{finance.creditCardNumber}}", [](Faker &f) { return f.Finance()->CreditCardNumber(); }},
        {"{{finance.creditCardCvv}}", [](Faker &f) { return f.Finance()->CreditCardCvv(); }},
        {"{{finance.bitcoinAddress}}", [](Faker &f) { return f.Finance()->BitcoinAddress(); }},
        {"{{finance.litecoinAddress}}", [](Faker &f) { return f.Finance()->LitecoinAddress(); }},
        {"{{finance.ethereumAddress}}", [](Faker &f) { return f.Finance()->EthereumAddress(); }},
        {"{{finance.routingNumber}}", [](Faker &f) { return f.Finance()->RoutingNumber(); }},
        {"{{finance.bic}}", [](Faker &f) { return f.Finance()->Bic(); }},
        {"{{finance.iban(true,de)}}", [](Faker &f) { return f.Finance()->Iban(true, QStringLiteral("de")); }},
        // date
        {"{{date.between(2020-01-01,2021-06-30T12:00:00)}}",
         [](Faker &f) { return TemplateText(f.Date()->Between(jan2020, jun2021)); }},
        {"{{date.past(3)}}", [](Faker &f) { return TemplateText(f.Date()->Past(3)); }},
        {"{{date.future(2,2020-01-01)}}", [](Faker &f) { return TemplateText(f.Date()->Future(2, jan2020)); }},
        {"{{date.soon(4)}}", [](Faker &f) { return TemplateText(f.Date()->Soon(4)); }},
        {"{{date.recent}}", [](Faker &f) { return TemplateText(f.Date()->Recent()); }},
        {"{{date.timespan(1.12:00:00)}}",
         [](Faker &f) { return TemplateText(f.Date()->Timespan(TimeSpan::FromHours(36))); }},
        {"{{date.betweenOffset(2020-01-01T08:00:00+02:00,2020-03-01T08:00:00-05:00)}}",
         [](Faker &f) { return TemplateText(f.Date()->BetweenOffset(offsetFrom, offsetTo)); }},
        {"{{date.pastOffset(1,2020-01-01T08:00:00+02:00)}}",
         [](Faker &f) { return TemplateText(f.Date()->PastOffset(1, offsetFrom)); }},
        {"{{date.futureOffset(1,2020-01-01T08:00:00+02:00)}}",
         [](Faker &f) { return TemplateText(f.Date()->FutureOffset(1, offsetFrom)); }},
        {"{{date.soonOffset(3,2020-01-01T08:00:00+02:00)}}",
         [](Faker &f) { return TemplateText(f.Date()->SoonOffset(3, offsetFrom)); }},
        {"{{date.recentOffset(3,2020-01-01T08:00:00+02:00)}}",
         [](Faker &f) { return TemplateText(f.Date()->RecentOffset(3, offsetFrom)); }},
        {"{{date.betweenDateOnly(2020-01-01,2020-12-31)}}",
         [](Faker &f) { return TemplateText(f.Date()->BetweenDateOnly(Day(2020, 1, 1), Day(2020, 12, 31))); }},
        {"{{date.pastDateOnly(2)}}", [](Faker &f) { return TemplateText(f.Date()->PastDateOnly(2)); }},
        {"{{date.futureDateOnly(2,2020-02-29)}}",
         [](Faker &f) { return TemplateText(f.Date()->FutureDateOnly(2, Day(2020, 2, 29))); }},
        {"{{date.soonDateOnly(10)}}", [](Faker &f) { return TemplateText(f.Date()->SoonDateOnly(10)); }},
        {"{{date.recentDateOnly(10)}}", [](Faker &f) { return TemplateText(f.Date()->RecentDateOnly(10)); }},
        {"{{date.betweenTimeOnly(23:00,01:00)}}",
         [](Faker &f) { return TemplateText(f.Date()->BetweenTimeOnly(TimeOfDay(23, 0), TimeOfDay(1, 0))); }},
        {"{{date.soonTimeOnly(90)}}", [](Faker &f) { return TemplateText(f.Date()->SoonTimeOnly(90)); }},
        {"{{date.recentTimeOnly(30,06:15)}}",
         [](Faker &f) { return TemplateText(f.Date()->RecentTimeOnly(30, TimeOfDay(6, 15))); }},
        {"{{date.month(true)}}", [](Faker &f) { return f.Date()->Month(true); }},
        {"{{date.weekday(false,true)}}", [](Faker &f) { return f.Date()->Weekday(false, true); }},
        {"{{date.timeZoneString}}", [](Faker &f) { return f.Date()->TimeZoneString(); }},
        // name
        {"{{name.firstName(Male)}}", [](Faker &f) { return f.Name()->FirstName(Name::Gender::Male); }},
        {"{{name.lastName}}", [](Faker &f) { return f.Name()->LastName(); }},
        {"{{name.fullName(Female)}}", [](Faker &f) { return f.Name()->FullName(Name::Gender::Female); }},
        {"{{name.prefix}}", [](Faker &f) { return f.Name()->Prefix(); }},
        {"{{name.suffix}}", [](Faker &f) { return f.Name()->Suffix(); }},
        {"{{name.findName(Ann)}}", [](Faker &f) { return f.Name()->FindName(QStringLiteral("Ann")); }},
        {"{{name.jobTitle}}", [](Faker &f) { return f.Name()->JobTitle(); }},
        {"{{name.jobDescriptor}}", [](Faker &f) { return f.Name()->JobDescriptor(); }},
        {"{{name.jobArea}}", [](Faker &f) { return f.Name()->JobArea(); }},
        {"{{name.jobType}}", [](Faker &f) { return f.Name()->JobType(); }},
        // phone
        {"{{phone_number.phoneNumber}}", [](Faker &f) { return f.Phone()->PhoneNumber(); }},
        {"{{phone_number.phoneNumberFormat(1)}}", [](Faker &f) { return f.Phone()->PhoneNumberFormat(1); }},
        {"{{phone_number.phoneFormat}}", [](Faker &f) { return f.Phone()->PhoneFormat(); }},
        {"{{phone_number.replaceExclamChar(!!-##)}}",
         [](Faker &f) { return f.Phone()->ReplaceExclamChar(QStringLiteral("!!-##")); }},
        // internet
        {"{{internet.avatar}}", [](Faker &f) { return f.Internet()->Avatar(); }},
        {"{{internet.email}}", [](Faker &f) { return f.Internet()->Email(); }},
        {"{{internet.exampleEmail(Ann)}}", [](Faker &f) { return f.Internet()->ExampleEmail(QStringLiteral("Ann")); }},
        {"{{internet.userName}}", [](Faker &f) { return f.Internet()->UserName(); }},
        {"{{internet.userNameUnicode(Zoë,Ölund)}}",
         [](Faker &f) { return f.Internet()->UserNameUnicode(QStringLiteral("Zoë"), QStringLiteral("Ölund")); }},
        {"{{internet.domainName}}", [](Faker &f) { return f.Internet()->DomainName(); }},
        {"{{internet.domainWord}}", [](Faker &f) { return f.Internet()->DomainWord(); }},
        {"{{internet.domainSuffix}}", [](Faker &f) { return f.Internet()->DomainSuffix(); }},
        {"{{internet.ip}}", [](Faker &f) { return f.Internet()->Ip(); }},
        {"{{internet.port}}", [](Faker &f) { return QString::number(f.Internet()->Port()); }},
        {"{{internet.ipAddress}}", [](Faker &f) { return f.Internet()->IpAddress().ToString(); }},
        {"{{internet.ipEndPoint}}", [](Faker &f) { return f.Internet()->IpEndPoint().ToString(); }},
        {"{{internet.ipv6}}", [](Faker &f) { return f.Internet()->Ipv6(); }},
        {"{{internet.ipv6Address}}", [](Faker &f) { return f.Internet()->Ipv6Address().ToString(); }},
        {"{{internet.ipv6EndPoint}}", [](Faker &f) { return f.Internet()->Ipv6EndPoint().ToString(); }},
        {"{{internet.userAgent}}", [](Faker &f) { return f.Internet()->UserAgent(); }},
        {"{{internet.mac(-)}}", [](Faker &f) { return f.Internet()->Mac(QStringLiteral("-")); }},
        {"{{internet.password(16,true)}}", [](Faker &f) { return f.Internet()->Password(16, true); }},
        {"{{internet.color(10,20,30,false,Rgb)}}",
         [](Faker &f) { return f.Internet()->Color(10, 20, 30, false, ColorFormat::Rgb); }},
        {"{{internet.protocol}}", [](Faker &f) { return f.Internet()->Protocol(); }},
        {"{{internet.url}}", [](Faker &f) { return f.Internet()->Url(); }},
        {"{{internet.url(ftp)}}", [](Faker &f) { return f.Internet()->Url(QStringLiteral("ftp"), std::nullopt); }},
        {"{{internet.urlWithPath(https,example.com,json)}}",
         [](Faker &f) {
             return f.Internet()->UrlWithPath(QStringLiteral("https"), QStringLiteral("example.com"), QStringLiteral("json"));
         }},
        {"{{internet.urlRootedPath(.txt)}}", [](Faker &f) { return f.Internet()->UrlRootedPath(QStringLiteral(".txt")); }},
        // address
        {"{{address.zipCode}}", [](Faker &f) { return f.Address()->ZipCode(); }},
        {"{{address.city}}", [](Faker &f) { return f.Address()->City(); }},
        {"{{address.streetAddress(true)}}", [](Faker &f) { return f.Address()->StreetAddress(true); }},
        {"{{address.cityPrefix}}", [](Faker &f) { return f.Address()->CityPrefix(); }},
        {"{{address.citySuffix}}", [](Faker &f) { return f.Address()->CitySuffix(); }},
        {"{{address.streetName}}", [](Faker &f) { return f.Address()->StreetName(); }},
        {"{{address.buildingNumber}}", [](Faker &f) { return f.Address()->BuildingNumber(); }},
        {"{{address.streetSuffix}}", [](Faker &f) { return f.Address()->StreetSuffix(); }},
        {"{{address.secondaryAddress}}", [](Faker &f) { return f.Address()->SecondaryAddress(); }},
        {"{{address.county}}", [](Faker &f) { return f.Address()->County(); }},
        {"{{address.country}}", [](Faker &f) { return f.Address()->Country(); }},
        {"{{address.fullAddress}}", [](Faker &f) { return f.Address()->FullAddress(); }},
        {"{{address.countryCode(Alpha3)}}", [](Faker &f) { return f.Address()->CountryCode(Iso3166Format::Alpha3); }},
        {"{{address.state}}", [](Faker &f) { return f.Address()->State(); }},
        {"{{address.stateAbbr}}", [](Faker &f) { return f.Address()->StateAbbr(); }},
        {"{{address.latitude(10,20)}}", [](Faker &f) { return TemplateText(f.Address()->Latitude(10, 20)); }},
        {"{{address.longitude}}", [](Faker &f) { return TemplateText(f.Address()->Longitude()); }},
        {"{{address.direction(true)}}", [](Faker &f) { return f.Address()->Direction(true); }},
        {"{{address.cardinalDirection}}", [](Faker &f) { return f.Address()->CardinalDirection(); }},
        {"{{address.ordinalDirection}}", [](Faker &f) { return f.Address()->OrdinalDirection(); }},
        // company
        {"{{company.companySuffix}}", [](Faker &f) { return f.Company()->CompanySuffix(); }},
        {"{{company.suffixes}}", [](Faker &f) { return f.Company()->Suffixes().join(','); }},
        {"{{company.companyName}}", [](Faker &f) { return f.Company()->CompanyName(); }},
        // With one argument the overload of a format text comes first, so "2" is a format.
        {"{{company.companyName(2)}}", [](Faker &f) { return f.Company()->CompanyName(QStringLiteral("2")); }},
        {"{{company.catchPhrase}}", [](Faker &f) { return f.Company()->CatchPhrase(); }},
        {"{{company.bs}}", [](Faker &f) { return f.Company()->Bs(); }},
        {"{{company.catchPhraseAdjective}}", [](Faker &f) { return f.Company()->CatchPhraseAdjective(); }},
        {"{{company.catchPhraseDescriptor}}", [](Faker &f) { return f.Company()->CatchPhraseDescriptor(); }},
        {"{{company.catchPhraseNoun}}", [](Faker &f) { return f.Company()->CatchPhraseNoun(); }},
        {"{{company.bsAdjective}}", [](Faker &f) { return f.Company()->BsAdjective(); }},
        {"{{company.bsBuzz}}", [](Faker &f) { return f.Company()->BsBuzz(); }},
        {"{{company.bsNoun}}", [](Faker &f) { return f.Company()->BsNoun(); }},
        // commerce
        {"{{commerce.department(2,true)}}", [](Faker &f) { return f.Commerce()->Department(2, true); }},
        {"{{commerce.categories(3)}}", [](Faker &f) { return f.Commerce()->Categories(3).join(','); }},
        {"{{commerce.price(1,50,1,$)}}",
         [](Faker &f) { return f.Commerce()->Price(Decimal(1), Decimal(50), 1, QStringLiteral("$")); }},
        {"{{commerce.productName}}", [](Faker &f) { return f.Commerce()->ProductName(); }},
        {"{{commerce.product}}", [](Faker &f) { return f.Commerce()->Product(); }},
        {"{{commerce.productAdjective}}", [](Faker &f) { return f.Commerce()->ProductAdjective(); }},
        {"{{commerce.productMaterial}}", [](Faker &f) { return f.Commerce()->ProductMaterial(); }},
        {"{{commerce.productDescription}}", [](Faker &f) { return f.Commerce()->ProductDescription(); }},
        {"{{commerce.color}}", [](Faker &f) { return f.Commerce()->Color(); }},
        {"{{commerce.ean8}}", [](Faker &f) { return f.Commerce()->Ean8(); }},
        {"{{commerce.ean13}}", [](Faker &f) { return f.Commerce()->Ean13(); }},
        // hacker
        {"{{hacker.abbreviation}}", [](Faker &f) { return f.Hacker()->Abbreviation(); }},
        {"{{hacker.adjective}}", [](Faker &f) { return f.Hacker()->Adjective(); }},
        {"{{hacker.noun}}", [](Faker &f) { return f.Hacker()->Noun(); }},
        {"{{hacker.verb}}", [](Faker &f) { return f.Hacker()->Verb(); }},
        {"{{hacker.ingVerb}}", [](Faker &f) { return f.Hacker()->IngVerb(); }},
        {"{{hacker.phrase}}", [](Faker &f) { return f.Hacker()->Phrase(); }},
        // image
        {"{{image.dataUri(20,10,red)}}", [](Faker &f) { return f.Image()->DataUri(20, 10, QStringLiteral("red")); }},
        {"{{image.placeImgUrl(100,50,nature,Sepia)}}",
         [](Faker &f) { return f.Image()->PlaceImgUrl(100, 50, QStringLiteral("nature"), PlaceImgFilter::Sepia); }},
        {"{{image.picsumUrl(200,300,true)}}", [](Faker &f) { return f.Image()->PicsumUrl(200, 300, true); }},
        {"{{image.placeholderUrl(64,32,Hi there)}}",
         [](Faker &f) { return f.Image()->PlaceholderUrl(64, 32, QStringLiteral("Hi there")); }},
        {"{{image.loremFlickrUrl(640,480,cats dogs,false,true)}}",
         [](Faker &f) { return f.Image()->LoremFlickrUrl(640, 480, QStringLiteral("cats dogs"), false, true); }},
        // the English-only data sets
        {"{{music.genre}}", [](Faker &f) { return f.Music()->Genre(); }},
        {"{{rant.review(kettle)}}", [](Faker &f) { return f.Rant()->Review(QStringLiteral("kettle")); }},
        {"{{rant.reviews(kettle,3)}}", [](Faker &f) { return f.Rant()->Reviews(QStringLiteral("kettle"), 3).join(','); }},
        {"{{vehicle.vin(true)}}", [](Faker &f) { return f.Vehicle()->Vin(true); }},
        {"{{vehicle.manufacturer}}", [](Faker &f) { return f.Vehicle()->Manufacturer(); }},
        {"{{vehicle.model}}", [](Faker &f) { return f.Vehicle()->Model(); }},
        {"{{vehicle.type}}", [](Faker &f) { return f.Vehicle()->Type(); }},
        {"{{vehicle.fuel}}", [](Faker &f) { return f.Vehicle()->Fuel(); }},
        {"{{database.column}}", [](Faker &f) { return f.Database()->Column(); }},
        {"{{database.type}}", [](Faker &f) { return f.Database()->Type(); }},
        {"{{database.collation}}", [](Faker &f) { return f.Database()->Collation(); }},
        {"{{database.engine}}", [](Faker &f) { return f.Database()->Engine(); }},
        // system
        {"{{system.fileName(tar.gz)}}", [](Faker &f) { return f.System()->FileName(QStringLiteral("tar.gz")); }},
        {"{{system.commonFileName}}", [](Faker &f) { return f.System()->CommonFileName(); }},
        {"{{system.directoryPath}}", [](Faker &f) { return f.System()->DirectoryPath(); }},
        {"{{system.filePath}}", [](Faker &f) { return f.System()->FilePath(); }},
        {"{{system.mimeType}}", [](Faker &f) { return f.System()->MimeType(); }},
        {"{{system.fileType}}", [](Faker &f) { return f.System()->FileType(); }},
        {"{{system.commonFileType}}", [](Faker &f) { return f.System()->CommonFileType(); }},
        {"{{system.commonFileExt}}", [](Faker &f) { return f.System()->CommonFileExt(); }},
        {"{{system.fileExt(image/png)}}", [](Faker &f) { return f.System()->FileExt(QStringLiteral("image/png")); }},
        {"{{system.semver}}", [](Faker &f) { return f.System()->Semver(); }},
        {"{{system.version}}", [](Faker &f) { return f.System()->Version().ToString(); }},
        {"{{system.exception}}", [](Faker &f) { return failureText(f.System()->Exception()); }},
        {"{{system.androidId}}", [](Faker &f) { return f.System()->AndroidId(); }},
        {"{{system.applePushToken}}", [](Faker &f) { return f.System()->ApplePushToken(); }},
        {"{{system.blackBerryPin}}", [](Faker &f) { return f.System()->BlackBerryPin(); }},
    };
    return table;
}

/// The upper-case registry name a case calls ("LOREM.WORDS").
QString calledName(const TemplateCase &c)
{
    // Traced for "{{lorem.words(4)}}": mid drops the opening braces, chop the closing ones, which
    // leaves "lorem.words(4)"; the section before the first parenthesis is "lorem.words", and the
    // result "LOREM.WORDS". A call without parentheses, such as "{{lorem.word}}", has no
    // separator, so section gives back the whole text.
    QString call = QString::fromUtf8(c.text).mid(2);
    call.chop(2);
    // Upper case is the form in which the registry lists its names, and both lookups in
    // EveryDataSetEntryHasACall compare against it.
    return vintrell::core::ToUpperInvariant(call.section(u'(', 0, 0));
}

// Holds no state. It ties the table to the test below, so that each entry runs and fails as a test
// of its own.
class TemplateCall : public ::testing::TestWithParam<TemplateCase>
{
};

// Checks two things for an entry: that both ways give the same text, and that both used up the
// same number of draws. The second catches a difference the text may hide, such as an extra draw
// whose value is thrown away.
TEST_P(TemplateCall, GivesWhatTheDirectCallGivesForTheSameSeed)
{
    const TemplateCase &c = GetParam();
    // With a single seed, a wrong method or argument could give the right text by chance, above
    // all where a method picks from a short list or answers one of two values. A second seed makes
    // such a match much less likely.
    for (const int seed : {3, 1009}) {
        // Two hubs rather than one used twice: a draw changes the state of the hub's Randomizer,
        // so a second call on the same hub would give another text.
        const auto viaTemplate = seededHub(seed);
        const auto direct = seededHub(seed);
        // The hub's templates leave out the rant data set; it is reached by naming it as a target.
        const QString text = QString::fromUtf8(c.text);
        // Both targets come from the viaTemplate hub, so the rant calls draw from the same seeded
        // sequence as the calls that go through the hub's own Parse. Taking either from the direct
        // hub would advance that one before its turn.
        const QString parsed = text.startsWith(u"{{rant.")
                                   ? Tokenizer::Parse(text, {TemplateTarget::Of(*viaTemplate->Rant()),
                                                             TemplateTarget::Of(*viaTemplate->Random())})
                                   : viaTemplate->Parse(text);
        EXPECT_EQ(parsed, c.direct(*direct)) << c.text;
        // Both hubs are at the same point of their sequences afterwards: the call drew exactly
        // what the method draws.
        EXPECT_EQ(viaTemplate->Random()->Number(0, 1 << 30), direct->Random()->Number(0, 1 << 30)) << c.text;
    }
}

// No name generator is given, so the tests are numbered by their place in the table, and an entry
// put in the middle shifts the numbers of those after it. The printed template text is the
// steadier way to find a failing case.
INSTANTIATE_TEST_SUITE_P(EveryDataSetMethod, TemplateCall, ::testing::ValuesIn(cases()));

// Compares the table with the registry in both directions. It goes by name alone, so overloads
// count as one: the single entry LOREM.PARAGRAPHS is met by any of its calls, and a new overload
// of a known method needs its case added without a reminder from here.
TEST(TemplateRegistry, EveryDataSetEntryHasACall)
{
    // A set, since several cases may call one name, as the two forms of internet.url do.
    QSet<QString> called;
    for (const TemplateCase &c : cases())
        called.insert(calledName(c));
    QStringList missing;
    for (const QString &name : Tokenizer::MustashMethods().Names()) {
        // The Randomizer's own methods are registered in the same place but are no data set, so
        // the table has no calls for them and they are passed over.
        if (!name.startsWith(u"RANDOMIZER.") && !called.contains(name))
            missing << name;
    }
    // Sorted so that the failure message does not depend on the order in which Names() gives its
    // entries. Collecting first and checking once shows all the gaps in one run.
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    // The opposite direction: a name in the table that the registry cannot find is misspelt or no
    // longer registered.
    for (const QString &name : called)
        EXPECT_TRUE(Tokenizer::MustashMethods().Find(name)) << name.toStdString();
}

// Comparing a template with a direct call cannot show that the text itself has the right form, as
// both sides of a date go through TemplateText. This test therefore holds the written forms
// against fixed patterns.
TEST(TemplateRegistry, NewMethodsWriteTheirResultsInTheirTextForms)
{
    // One hub serves all the shapes, so each value depends on the draws made before it. The
    // patterns have to fit every value the call can give, not just those of this seed, or adding a
    // shape further up could break a later one.
    const auto hub = seededHub(12);
    struct Case
    {
        const char *text;
        // A regular expression anchored at both ends, so that a fitting piece inside a longer text
        // does not count.
        const char *shape;
    };
    // Dates are written month first, as in 05/17/2020, and times of day without seconds. The range
    // 23:00 to 01:00 passes midnight, which leaves 23, 00 and 01 as hours. A timespan may end in a
    // fraction of exactly seven digits or have none. An amount may have fewer decimals than asked
    // for, so 7, 7.5 and 7.25 all fit, while at the upper end just 10, 10.0 and 10.00 do.
    const std::vector<Case> shapes{
        {"{{date.betweenDateOnly(2020-01-01,2020-12-31)}}", "^(0[1-9]|1[0-2])/[0-3][0-9]/2020$"},
        {"{{date.betweenTimeOnly(23:00,01:00)}}", "^(23|00|01):[0-5][0-9]$"},
        {"{{date.between(2020-01-01,2020-01-02)}}", "^01/0[12]/2020 [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$"},
        {"{{date.timespan(01:00:00)}}", "^00:[0-5][0-9]:[0-5][0-9](\\.[0-9]{7})?$"},
        {"{{finance.amount(5,10,2)}}", "^([5-9](\\.[0-9]{1,2})?|10(\\.00?)?)$"},
        {"{{finance.currency}}", "^[A-Z]{3}$"},
        {"{{lorem.words(3)}}", "^[^,]+,[^,]+,[^,]+$"},
        {"{{system.exception}}", "^[A-Za-z]+(Error|Exception): .+$"},
    };
    for (const Case &c : shapes) {
        // Several draws for each shape, because optional parts such as the fraction of a timespan
        // need not show up in a single one.
        for (int i = 0; i < 10; ++i) {
            const QString value = hub->Parse(QString::fromUtf8(c.text));
            EXPECT_TRUE(QRegularExpression(c.shape).match(value).hasMatch()) << c.text << " -> " << value.toStdString();
        }
    }
}

// Covers calls that must fail, with their full messages, and then the choice between the overloads
// of paragraphs. The messages are compared to the letter, so rewording one in the library means
// changing it here as well.
TEST(TemplateRegistry, ArgumentsOfNewMethodsAreConvertedOrRefused)
{
    const auto hub = seededHub(5);
    struct Case
    {
        const char *text;
        const char *message;
    };
    // The wording depends on what went wrong. Text that fits no member of an enumeration, like
    // Blur, gives "Cannot parse arguments", while a bad date or number gives "cannot be converted
    // to target type". A number of arguments that no overload takes is refused by that count, and
    // a method whose data set is not among the targets by the missing data set. Method names
    // appear in upper case, the arguments as they were typed.
    const std::vector<Case> refused{
        {"{{date.betweenDateOnly(2020-13-01,2020-12-31)}}",
         "One of the arguments for DATE.BETWEENDATEONLY cannot be converted to target type. Argument list: "
         "2020-13-01,2020-12-31"},
        {"{{finance.creditCardNumber(visa)}}",
         "One of the arguments for FINANCE.CREDITCARDNUMBER cannot be converted to target type. Argument list: visa"},
        {"{{image.placeImgUrl(1,2,any,Blur)}}",
         "Cannot parse arguments for IMAGE.PLACEIMGURL. Argument list: 1,2,any,Blur"},
        {"{{lorem.paragraphs(1,2,3,4)}}", "Cannot find a method 'LOREM.PARAGRAPHS' that could accept 4 arguments"},
        // Two arguments choose the overload of a range, whose maximum "#" is no number.
        {"{{lorem.paragraphs(3,#)}}",
         "One of the arguments for LOREM.PARAGRAPHS cannot be converted to target type. Argument list: 3,#"},
        {"{{rant.review}}", "Can't parse RANT.REVIEW because the dataset was not provided in the dataSets parameter."},
    };
    for (const Case &c : refused) {
        try {
            hub->Parse(QString::fromUtf8(c.text));
            // ADD_FAILURE records the failure and lets the loop go on, so the remaining cases are
            // still tried; FAIL would leave the test here.
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const vintrell::core::Error &e) {
            // The handler takes the common base type, so the message alone tells the kinds of
            // refusal apart. An exception of another family is not caught and fails the whole
            // test.
            EXPECT_EQ(e.message(), c.message) << c.text;
        }
    }
    // The overload of paragraphs is chosen by the number of arguments.
    const QString two = hub->Parse(QStringLiteral("{{lorem.paragraphs(2,2,#)}}"));
    // Minimum and maximum are both 2, so the number of paragraphs is fixed whatever the seed. Two
    // paragraphs have one separator between them, hence a single "#".
    EXPECT_EQ(two.count(u'#'), 1) << two.toStdString();
    const QString counted = hub->Parse(QStringLiteral("{{lorem.paragraphs(3)}}"));
    // A lone argument is the exact count, and without a separator argument the paragraphs are
    // parted by an empty line: three paragraphs give two such gaps.
    EXPECT_EQ(counted.count(QStringLiteral("\n\n")), 2) << counted.toStdString();
}

} // namespace

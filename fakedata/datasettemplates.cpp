// The data sets' methods for double-brace templates ("{{name.lastName}}",
// "{{address.countryCode(Alpha3)}}"). Parameters mirror the methods' own, defaults included.
// A list result is written as its texts joined by ","; a currency as its code; a sample
// failure as its type name, ": " and its message.
#include "fakedata/datasettemplates.h"

#include "fakedata/datasets/address.h"
#include "fakedata/datasets/commerce.h"
#include "fakedata/datasets/company.h"
#include "fakedata/datasets/databasedataset.h"
#include "fakedata/datasets/date.h"
#include "fakedata/datasets/finance.h"
#include "fakedata/datasets/hacker.h"
#include "fakedata/datasets/images.h"
#include "fakedata/datasets/internet.h"
#include "fakedata/datasets/lorem.h"
#include "fakedata/datasets/music.h"
#include "fakedata/datasets/name.h"
#include "fakedata/datasets/phonenumbers.h"
#include "fakedata/datasets/rant.h"
#include "fakedata/datasets/system.h"
#include "fakedata/datasets/vehicle.h"
#include "fakedata/templateregistry.h"

namespace vintrell::fakedata {

using detail::TemplateText;
using A = TemplateArgs;
using OptText = std::optional<QString>;

namespace {

using namespace datasets;
using G = std::optional<Name::Gender>;
using OptInt = std::optional<int>;

/// An optional parameter holding a std::optional<T> whose default is present (a nullable
/// parameter with a value as its default).
template <typename T>
MustashParameter NullableParamWithDefault(const QString &name, T defaultValue)
{
    // NullableParam supplies the name and the text conversion, and only its default is replaced
    // below. A text argument is therefore read exactly as for any other nullable parameter of T.
    MustashParameter p = NullableParam<T>(name);
    // The value is wrapped in std::optional<T> before it goes into the std::any, because std::any
    // is read back by its exact stored type. For the "range" parameter of Lorem's Sentence, the
    // default is std::optional<int>(0), which matches the Get<OptInt>(1) that reads it. A bare int
    // 0 would not match that type, and an empty optional would lose the 0.
    p.Default = std::any(std::optional<T>(std::move(defaultValue)));
    return p;
}

/// An optional parameter of a type that no text converts to (a card type): only its default
/// can be used, and an argument fails like any text of the wrong form.
template <typename T>
MustashParameter DefaultOnlyParam(const QString &name)
{
    // The default is a std::any that holds an empty std::optional<T>, which is not the same as an
    // empty std::any: the caller's Get<std::optional<T>> still finds the type it asks for. The
    // converter captures the name by value because it outlives this call. Its return type is
    // spelled out since a body that only throws would deduce void. The text is cut to 64
    // characters to keep the message short, and both markers are filled by one arg call, so a "%2"
    // inside the text is not replaced. For "provider" and "Visa" the message is: The text "Visa"
    // cannot be read as a provider.
    return MustashParameter{name, true, std::any(std::optional<T>()), [name](const QString &text) -> std::any {
                                throw core::FormatError(name, QStringLiteral("The text \"%1\" cannot be read as a %2.")
                                                                  .arg(text.left(64), name));
                            }};
}

// Turns a stored exception into text by throwing it again and catching it, since an exception_ptr
// gives no direct access to what it holds. The pointer must not be null, because
// std::rethrow_exception requires a real exception. Anything that does not derive from
// std::exception is not caught here and leaves the function as a throw.
QString failureText(const std::exception_ptr &failure)
{
    try {
        // This call never returns normally, so each path ends in the handler's return or in an
        // exception, and no return is needed after the try block.
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        // The exception is caught by reference, so e still refers to the object of its original
        // derived type and nothing is sliced off before its type name is taken. The text is built
        // inside the handler, while the exception is certain to be alive.
        return core::typeNameOf(e) + QStringLiteral(": ") + core::messageOf(e);
    }
}

// Shows the pattern that the other register functions follow. Each Method entry pairs a parameter
// list with a lambda that reads its arguments by position, so Get's index must follow the order of
// the list and Get's type must match the declaration: Param<T> is read as T, NullableParam<T> as
// std::optional<T>. The compiler does not check this pairing, so a change to a list needs the same
// change in its lambda. The lambdas capture nothing and receive the data set as an argument, so no
// data set has to exist at registration.
void registerName(TemplateRegistry &registry)
{
    // The gender is nullable in each method that takes one, so leaving it out passes an empty
    // optional instead of some fixed gender.
    registry.Source<Name>(QStringLiteral("name"))
        .Method("FirstName", {NullableParam<Name::Gender>("gender")},
                [](Name &n, const A &a) { return n.FirstName(a.Get<G>(0)); })
        .Method("LastName", {NullableParam<Name::Gender>("gender")},
                [](Name &n, const A &a) { return n.LastName(a.Get<G>(0)); })
        .Method("FullName", {NullableParam<Name::Gender>("gender")},
                [](Name &n, const A &a) { return n.FullName(a.Get<G>(0)); })
        .Method("Prefix", {NullableParam<Name::Gender>("gender")},
                [](Name &n, const A &a) { return n.Prefix(a.Get<G>(0)); })
        .Method("Suffix", {}, [](Name &n, const A &) { return n.Suffix(); })
        .Method("FindName",
                {Param<QString>("firstName", QString()), Param<QString>("lastName", QString()),
                 NullableParam<bool>("withPrefix"), NullableParam<bool>("withSuffix"), NullableParam<Name::Gender>("gender")},
                [](Name &n, const A &a) {
                    // The two names are plain strings whose default is a null QString, while the
                    // two flags and the gender are optionals. An omitted withPrefix therefore
                    // arrives as "not given", which differs from false. Both names share one type,
                    // as do both flags, so swapping the indexes within a pair would still compile
                    // and run with the values exchanged.
                    return n.FindName(a.Get<QString>(0), a.Get<QString>(1), a.Get<std::optional<bool>>(2),
                                      a.Get<std::optional<bool>>(3), a.Get<G>(4));
                })
        .Method("JobTitle", {}, [](Name &n, const A &) { return n.JobTitle(); })
        .Method("JobDescriptor", {}, [](Name &n, const A &) { return n.JobDescriptor(); })
        .Method("JobArea", {}, [](Name &n, const A &) { return n.JobArea(); })
        .Method("JobType", {}, [](Name &n, const A &) { return n.JobType(); });
}

// The source is named "phone_number", with an underscore, and that is the prefix a template has to
// write; the C++ class name plays no part in it.
void registerPhone(TemplateRegistry &registry)
{
    // PhoneNumber and ReplaceExclamChar both take a "format", but with different rules.
    // PhoneNumber falls back to a null string when it is left out, whereas ReplaceExclamChar
    // declares no default, so the template must supply one. PhoneNumberFormat uses index 0 when no
    // index is given.
    registry.Source<PhoneNumbers>(QStringLiteral("phone_number"))
        .Method("PhoneNumber", {Param<QString>("format", QString())},
                [](PhoneNumbers &p, const A &a) { return p.PhoneNumber(a.Get<QString>(0)); })
        .Method("PhoneNumberFormat", {Param<int>("phoneFormatsArrayIndex", 0)},
                [](PhoneNumbers &p, const A &a) { return p.PhoneNumberFormat(a.Get<int>(0)); })
        .Method("PhoneFormat", {}, [](PhoneNumbers &p, const A &) { return p.PhoneFormat(); })
        .Method("ReplaceExclamChar", {Param<QString>("format")},
                [](PhoneNumbers &p, const A &a) { return p.ReplaceExclamChar(a.Get<QString>(0)); });
}

// Besides the pairing of parameters and arguments, this function turns results that are not text
// into text: the port number through TemplateText, addresses and end points through their own
// ToString.
void registerInternet(TemplateRegistry &registry)
{
    // Url is registered twice, and a call without arguments fits both entries. The first runs the
    // parameterless Url(), while the second would call the two-argument overload with two empty
    // optionals. These are different C++ overloads, so neither entry stands in for the other when
    // one is edited.
    registry.Source<Internet>(QStringLiteral("internet"))
        .Method("Avatar", {Param<QString>("ipfsGatewayRootUrl", Internet::DefaultIpfsGateway)},
                [](Internet &i, const A &a) { return i.Avatar(a.Get<QString>(0)); })
        .Method("Email",
                {NullableParam<QString>("firstName"), NullableParam<QString>("lastName"),
                 NullableParam<QString>("provider"), NullableParam<QString>("uniqueSuffix")},
                [](Internet &i, const A &a) {
                    // An omitted part arrives as an empty optional, which Email can tell apart
                    // from a string that is present but empty. All four have the same type, so
                    // their order is kept by the indexes alone: first name, last name, provider,
                    // unique suffix.
                    return i.Email(a.Get<OptText>(0), a.Get<OptText>(1), a.Get<OptText>(2), a.Get<OptText>(3));
                })
        .Method("ExampleEmail", {NullableParam<QString>("firstName"), NullableParam<QString>("lastName")},
                [](Internet &i, const A &a) { return i.ExampleEmail(a.Get<OptText>(0), a.Get<OptText>(1)); })
        .Method("UserName", {NullableParam<QString>("firstName"), NullableParam<QString>("lastName")},
                [](Internet &i, const A &a) { return i.UserName(a.Get<OptText>(0), a.Get<OptText>(1)); })
        .Method("UserNameUnicode", {NullableParam<QString>("firstName"), NullableParam<QString>("lastName")},
                [](Internet &i, const A &a) { return i.UserNameUnicode(a.Get<OptText>(0), a.Get<OptText>(1)); })
        .Method("DomainName", {}, [](Internet &i, const A &) { return i.DomainName(); })
        .Method("DomainWord", {}, [](Internet &i, const A &) { return i.DomainWord(); })
        .Method("DomainSuffix", {}, [](Internet &i, const A &) { return i.DomainSuffix(); })
        .Method("Ip", {}, [](Internet &i, const A &) { return i.Ip(); })
        .Method("Port", {}, [](Internet &i, const A &) { return TemplateText(i.Port()); })
        .Method("IpAddress", {}, [](Internet &i, const A &) { return i.IpAddress().ToString(); })
        .Method("IpEndPoint", {}, [](Internet &i, const A &) { return i.IpEndPoint().ToString(); })
        .Method("Ipv6", {}, [](Internet &i, const A &) { return i.Ipv6(); })
        .Method("Ipv6Address", {}, [](Internet &i, const A &) { return i.Ipv6Address().ToString(); })
        .Method("Ipv6EndPoint", {}, [](Internet &i, const A &) { return i.Ipv6EndPoint().ToString(); })
        .Method("UserAgent", {}, [](Internet &i, const A &) { return i.UserAgent(); })
        .Method("Mac", {Param<QString>("separator", QStringLiteral(":"))},
                [](Internet &i, const A &a) { return i.Mac(a.Get<QString>(0)); })
        .Method("Password",
                {Param<int>("length", 10), Param<bool>("memorable", false),
                 Param<QString>("regexPattern", QStringLiteral("\\w")), Param<QString>("prefix", QString())},
                [](Internet &i, const A &a) {
                    // The default pattern is written "\\w" in the source and reaches Password as
                    // the two characters \w, the regular expression class for word characters.
                    // With no arguments the call is Password(10, false, "\w", null string).
                    return i.Password(a.Get<int>(0), a.Get<bool>(1), a.Get<QString>(2), a.Get<QString>(3));
                })
        .Method("Color",
                {Param<std::uint8_t>("baseRed", 0), Param<std::uint8_t>("baseGreen", 0),
                 Param<std::uint8_t>("baseBlue", 0), Param<bool>("grayscale", false),
                 Param<ColorFormat>("format", ColorFormat::Hex)},
                [](Internet &i, const A &a) {
                    // The colour parts are declared and read as std::uint8_t. Reading them as int
                    // would ask for a type that was not stored, even though the numbers would fit.
                    // Without arguments the call receives 0, 0, 0, no grayscale and the Hex
                    // format.
                    return i.Color(a.Get<std::uint8_t>(0), a.Get<std::uint8_t>(1), a.Get<std::uint8_t>(2),
                                   a.Get<bool>(3), a.Get<ColorFormat>(4));
                })
        .Method("Protocol", {}, [](Internet &i, const A &) { return i.Protocol(); })
        .Method("Url", {}, [](Internet &i, const A &) { return i.Url(); })
        .Method("Url", {NullableParam<QString>("protocol"), NullableParam<QString>("domain")},
                [](Internet &i, const A &a) { return i.Url(a.Get<OptText>(0), a.Get<OptText>(1)); })
        .Method("UrlWithPath",
                {NullableParam<QString>("protocol"), NullableParam<QString>("domain"), NullableParam<QString>("fileExt")},
                [](Internet &i, const A &a) {
                    // The file extension is argument 2 here but argument 0 in UrlRootedPath below,
                    // so the index belongs to each method's own list and cannot be copied between
                    // the two lambdas.
                    return i.UrlWithPath(a.Get<OptText>(0), a.Get<OptText>(1), a.Get<OptText>(2));
                })
        .Method("UrlRootedPath", {NullableParam<QString>("fileExt")},
                [](Internet &i, const A &a) { return i.UrlRootedPath(a.Get<OptText>(0)); });
}

// The format of CountryCode is an enum parameter, so a template names its value as a word, as in
// countryCode(Alpha3), and gets Alpha2 when it gives none. The words are converted by Param before
// the lambda runs, which then sees a ready Iso3166Format.
void registerAddress(TemplateRegistry &registry)
{
    // Latitude and Longitude default to the full range of degrees, -90 to 90 and -180 to 180. Each
    // bound has its own default, so Latitude with the single argument 10 draws on 10 and 90.
    // Nothing here checks that min lies below max or within the range. Their results are numbers
    // and need TemplateText, whereas the direction methods already return text.
    registry.Source<Address>(QStringLiteral("address"))
        .Method("ZipCode", {NullableParam<QString>("format")},
                [](Address &d, const A &a) { return d.ZipCode(a.Get<OptText>(0)); })
        .Method("City", {}, [](Address &d, const A &) { return d.City(); })
        .Method("StreetAddress", {Param<bool>("useFullAddress", false)},
                [](Address &d, const A &a) { return d.StreetAddress(a.Get<bool>(0)); })
        .Method("CityPrefix", {}, [](Address &d, const A &) { return d.CityPrefix(); })
        .Method("CitySuffix", {}, [](Address &d, const A &) { return d.CitySuffix(); })
        .Method("StreetName", {}, [](Address &d, const A &) { return d.StreetName(); })
        .Method("BuildingNumber", {}, [](Address &d, const A &) { return d.BuildingNumber(); })
        .Method("StreetSuffix", {}, [](Address &d, const A &) { return d.StreetSuffix(); })
        .Method("SecondaryAddress", {}, [](Address &d, const A &) { return d.SecondaryAddress(); })
        .Method("County", {}, [](Address &d, const A &) { return d.County(); })
        .Method("Country", {}, [](Address &d, const A &) { return d.Country(); })
        .Method("FullAddress", {}, [](Address &d, const A &) { return d.FullAddress(); })
        .Method("CountryCode", {Param<Iso3166Format>("format", Iso3166Format::Alpha2)},
                [](Address &d, const A &a) { return d.CountryCode(a.Get<Iso3166Format>(0)); })
        .Method("State", {}, [](Address &d, const A &) { return d.State(); })
        .Method("StateAbbr", {}, [](Address &d, const A &) { return d.StateAbbr(); })
        .Method("Latitude", {Param<double>("min", -90.0), Param<double>("max", 90.0)},
                [](Address &d, const A &a) { return TemplateText(d.Latitude(a.Get<double>(0), a.Get<double>(1))); })
        .Method("Longitude", {Param<double>("min", -180.0), Param<double>("max", 180.0)},
                [](Address &d, const A &a) { return TemplateText(d.Longitude(a.Get<double>(0), a.Get<double>(1))); })
        .Method("Direction", {Param<bool>("useAbbreviation", false)},
                [](Address &d, const A &a) { return d.Direction(a.Get<bool>(0)); })
        .Method("CardinalDirection", {Param<bool>("useAbbreviation", false)},
                [](Address &d, const A &a) { return d.CardinalDirection(a.Get<bool>(0)); })
        .Method("OrdinalDirection", {Param<bool>("useAbbreviation", false)},
                [](Address &d, const A &a) { return d.OrdinalDirection(a.Get<bool>(0)); });
}

// Suffixes returns a list, and its entries are joined with a bare comma, so "Inc" and "LLC" would
// come out as "Inc,LLC". The join adds no quotes or escapes, so an entry that contains a comma
// cannot be told apart from two entries.
void registerCompany(TemplateRegistry &registry)
{
    // CompanyName has two entries with one parameter each. A call without arguments fits only the
    // first, where formatIndex becomes an empty optional, because "format" in the second has no
    // default. An argument such as 2 can be read both as an index and as a format text, so take
    // care before changing the order or the types of these two entries.
    registry.Source<Company>(QStringLiteral("company"))
        .Method("CompanySuffix", {}, [](Company &c, const A &) { return c.CompanySuffix(); })
        .Method("Suffixes", {}, [](Company &c, const A &) { return c.Suffixes().join(u','); })
        .Method("CompanyName", {NullableParam<int>("formatIndex")},
                [](Company &c, const A &a) { return c.CompanyName(a.Get<std::optional<int>>(0)); })
        .Method("CompanyName", {Param<QString>("format")},
                [](Company &c, const A &a) { return c.CompanyName(a.Get<QString>(0)); })
        .Method("CatchPhrase", {}, [](Company &c, const A &) { return c.CatchPhrase(); })
        .Method("Bs", {}, [](Company &c, const A &) { return c.Bs(); })
        .Method("CatchPhraseAdjective", {}, [](Company &c, const A &) { return c.CatchPhraseAdjective(); })
        .Method("CatchPhraseDescriptor", {}, [](Company &c, const A &) { return c.CatchPhraseDescriptor(); })
        .Method("CatchPhraseNoun", {}, [](Company &c, const A &) { return c.CatchPhraseNoun(); })
        .Method("BsAdjective", {}, [](Company &c, const A &) { return c.BsAdjective(); })
        .Method("BsBuzz", {}, [](Company &c, const A &) { return c.BsBuzz(); })
        .Method("BsNoun", {}, [](Company &c, const A &) { return c.BsNoun(); });
}

// Money bounds are declared and read as core::Decimal, not double, so a bound such as 0.10 is not
// forced into a binary fraction. The defaults are built as Decimal explicitly to match the type
// that the lambda asks for.
void registerCommerce(TemplateRegistry &registry)
{
    // Categories must be given a number, since "num" has no default, and joins its list with
    // commas. Department can be called bare and then receives 3 and false.
    registry.Source<Commerce>(QStringLiteral("commerce"))
        .Method("Department", {Param<int>("max", 3), Param<bool>("returnMax", false)},
                [](Commerce &c, const A &a) { return c.Department(a.Get<int>(0), a.Get<bool>(1)); })
        .Method("Categories", {Param<int>("num")}, [](Commerce &c, const A &a) { return c.Categories(a.Get<int>(0)).join(u','); })
        .Method("Price",
                {Param<core::Decimal>("min", core::Decimal(1)), Param<core::Decimal>("max", core::Decimal(1000)),
                 Param<int>("decimals", 2), Param<QString>("symbol", QString())},
                [](Commerce &c, const A &a) {
                    // Without arguments this is Price(1, 1000, 2, null string). The result needs
                    // no TemplateText because Price, which also takes the symbol, hands back
                    // finished text; Amount in registerFinance returns a value that still has to
                    // be converted.
                    return c.Price(a.Get<core::Decimal>(0), a.Get<core::Decimal>(1), a.Get<int>(2), a.Get<QString>(3));
                })
        .Method("ProductName", {}, [](Commerce &c, const A &) { return c.ProductName(); })
        .Method("Product", {}, [](Commerce &c, const A &) { return c.Product(); })
        .Method("ProductAdjective", {}, [](Commerce &c, const A &) { return c.ProductAdjective(); })
        .Method("ProductMaterial", {}, [](Commerce &c, const A &) { return c.ProductMaterial(); })
        .Method("ProductDescription", {}, [](Commerce &c, const A &) { return c.ProductDescription(); })
        .Method("Color", {}, [](Commerce &c, const A &) { return c.Color(); })
        .Method("Ean8", {}, [](Commerce &c, const A &) { return c.Ean8(); })
        .Method("Ean13", {}, [](Commerce &c, const A &) { return c.Ean13(); });
}

// Gathers seven sources whose lists are mostly short: hacker, image, music, rant, system, vehicle
// and database. Each starts its own Source call, so methods chained after it belong to that source
// until the semicolon. A method added past the wrong semicolon would end up under another prefix.
void registerOthers(TemplateRegistry &registry)
{
    registry.Source<Hacker>(QStringLiteral("hacker"))
        .Method("Abbreviation", {}, [](Hacker &h, const A &) { return h.Abbreviation(); })
        .Method("Adjective", {}, [](Hacker &h, const A &) { return h.Adjective(); })
        .Method("Noun", {}, [](Hacker &h, const A &) { return h.Noun(); })
        .Method("Verb", {}, [](Hacker &h, const A &) { return h.Verb(); })
        .Method("IngVerb", {}, [](Hacker &h, const A &) { return h.IngVerb(); })
        .Method("Phrase", {}, [](Hacker &h, const A &) { return h.Phrase(); });
    // Width and height have no default in DataUri and PlaceholderUrl, so a template must give
    // both. The other three URL methods fall back to fixed sizes: 640 by 480 for PlaceImgUrl and
    // PicsumUrl, 320 by 240 for LoremFlickrUrl.
    registry.Source<Images>(QStringLiteral("image"))
        .Method("DataUri", {Param<int>("width"), Param<int>("height"), Param<QString>("htmlColor", QStringLiteral("grey"))},
                [](Images &m, const A &a) { return m.DataUri(a.Get<int>(0), a.Get<int>(1), a.Get<QString>(2)); })
        .Method("PlaceImgUrl",
                {Param<int>("width", 640), Param<int>("height", 480), Param<QString>("category", PlaceImgCategory::Any),
                 NullableParam<PlaceImgFilter>("filter")},
                [](Images &m, const A &a) {
                    // The category is a plain string, with PlaceImgCategory::Any as its default
                    // text, so this layer passes on whatever the template wrote. The filter is a
                    // type of its own that the text must convert to, and it is an empty optional
                    // when omitted.
                    return m.PlaceImgUrl(a.Get<int>(0), a.Get<int>(1), a.Get<QString>(2),
                                         a.Get<std::optional<PlaceImgFilter>>(3));
                })
        .Method("PicsumUrl",
                {Param<int>("width", 640), Param<int>("height", 480), Param<bool>("grayscale", false),
                 Param<bool>("blur", false), NullableParam<int>("imageId")},
                [](Images &m, const A &a) {
                    // Grayscale and blur are neighbouring bools, so exchanging indexes 2 and 3
                    // would still compile and would quietly swap the two effects. Without an
                    // imageId the last argument is an empty optional, not 0.
                    return m.PicsumUrl(a.Get<int>(0), a.Get<int>(1), a.Get<bool>(2), a.Get<bool>(3),
                                       a.Get<std::optional<int>>(4));
                })
        .Method("PlaceholderUrl",
                {Param<int>("width"), Param<int>("height"), NullableParam<QString>("text"),
                 Param<QString>("backColor", QStringLiteral("cccccc")), Param<QString>("textColor", QStringLiteral("9c9c9c")),
                 Param<QString>("format", QStringLiteral("png"))},
                [](Images &m, const A &a) {
                    // The text is the one nullable argument here; an omitted text stays "not
                    // given", while the colours and the format are always filled, by default with
                    // "cccccc", "9c9c9c" and "png". The colours carry no leading "#".
                    return m.PlaceholderUrl(a.Get<int>(0), a.Get<int>(1), a.Get<OptText>(2), a.Get<QString>(3),
                                            a.Get<QString>(4), a.Get<QString>(5));
                })
        .Method("LoremFlickrUrl",
                {Param<int>("width", 320), Param<int>("height", 240), NullableParam<QString>("keywords"),
                 Param<bool>("grascale", false), Param<bool>("matchAllKeywords", false), NullableParam<int>("lockId")},
                [](Images &m, const A &a) {
                    // Index 3 is the grayscale flag and index 4 decides whether all keywords must
                    // match. Both are bools, so only this order keeps them apart. OptInt at index
                    // 5 is the same type as the std::optional<int> written out for PicsumUrl.
                    return m.LoremFlickrUrl(a.Get<int>(0), a.Get<int>(1), a.Get<OptText>(2), a.Get<bool>(3),
                                            a.Get<bool>(4), a.Get<OptInt>(5));
                });
    registry.Source<Music>(QStringLiteral("music")).Method("Genre", {}, [](Music &m, const A &) { return m.Genre(); });
    // The default text "product" happens to equal the parameter's name, but the two are
    // independent: the first string names the parameter, the second is the value Review receives.
    // Reviews joins its lines with commas, and since a review can contain commas itself, the
    // result is meant to be read, not split again.
    registry.Source<Rant>(QStringLiteral("rant"))
        .Method("Review", {Param<QString>("product", QStringLiteral("product"))},
                [](Rant &r, const A &a) { return r.Review(a.Get<QString>(0)); })
        .Method("Reviews", {Param<QString>("product", QStringLiteral("product")), Param<int>("lines", 2)},
                [](Rant &r, const A &a) { return r.Reviews(a.Get<QString>(0), a.Get<int>(1)).join(u','); });
    // Exception hands back an exception object without throwing it, and failureText turns that
    // into ordinary output, so this method does not make the template fail. Version returns an
    // object and needs ToString, while Semver is text already. FileExt gets a null string when no
    // MIME type is given, whereas the file name methods get an empty optional for a missing
    // extension.
    registry.Source<System>(QStringLiteral("system"))
        .Method("FileName", {NullableParam<QString>("ext")},
                [](System &s, const A &a) { return s.FileName(a.Get<OptText>(0)); })
        .Method("CommonFileName", {NullableParam<QString>("ext")},
                [](System &s, const A &a) { return s.CommonFileName(a.Get<OptText>(0)); })
        .Method("DirectoryPath", {}, [](System &s, const A &) { return s.DirectoryPath(); })
        .Method("FilePath", {}, [](System &s, const A &) { return s.FilePath(); })
        .Method("MimeType", {}, [](System &s, const A &) { return s.MimeType(); })
        .Method("FileType", {}, [](System &s, const A &) { return s.FileType(); })
        .Method("CommonFileType", {}, [](System &s, const A &) { return s.CommonFileType(); })
        .Method("CommonFileExt", {}, [](System &s, const A &) { return s.CommonFileExt(); })
        .Method("FileExt", {Param<QString>("mimeType", QString())},
                [](System &s, const A &a) { return s.FileExt(a.Get<QString>(0)); })
        .Method("Semver", {}, [](System &s, const A &) { return s.Semver(); })
        .Method("Version", {}, [](System &s, const A &) { return s.Version().ToString(); })
        .Method("Exception", {}, [](System &s, const A &) { return failureText(s.Exception()); })
        .Method("AndroidId", {}, [](System &s, const A &) { return s.AndroidId(); })
        .Method("ApplePushToken", {}, [](System &s, const A &) { return s.ApplePushToken(); })
        .Method("BlackBerryPin", {}, [](System &s, const A &) { return s.BlackBerryPin(); });
    // Vin passes false for strict unless the template says otherwise.
    registry.Source<Vehicle>(QStringLiteral("vehicle"))
        .Method("Vin", {Param<bool>("strict", false)}, [](Vehicle &v, const A &a) { return v.Vin(a.Get<bool>(0)); })
        .Method("Manufacturer", {}, [](Vehicle &v, const A &) { return v.Manufacturer(); })
        .Method("Model", {}, [](Vehicle &v, const A &) { return v.Model(); })
        .Method("Type", {}, [](Vehicle &v, const A &) { return v.Type(); })
        .Method("Fuel", {}, [](Vehicle &v, const A &) { return v.Fuel(); });
    // The qualified name selects the data set's class whatever other Database may be visible in
    // this scope.
    registry.Source<datasets::Database>(QStringLiteral("database"))
        .Method("Column", {}, [](datasets::Database &d, const A &) { return d.Column(); })
        .Method("Type", {}, [](datasets::Database &d, const A &) { return d.Type(); })
        .Method("Collation", {}, [](datasets::Database &d, const A &) { return d.Collation(); })
        .Method("Engine", {}, [](datasets::Database &d, const A &) { return d.Engine(); });
}

// Inside this function Date must go on meaning the data set class, so core::Date is given the
// alias Day. A using declaration for core::Date would hide the data set's name, and Source<Date>
// below would then register the wrong type.
void registerDate(TemplateRegistry &registry)
{
    using core::DateTime;
    using core::DateTimeOffset;
    using core::TimeOfDay;
    using Day = core::Date;
    using OptDateTime = std::optional<DateTime>;
    using OptOffset = std::optional<DateTimeOffset>;
    using OptDay = std::optional<Day>;
    using OptTime = std::optional<TimeOfDay>;
    // The methods form four families that differ in their value type: DateTime, DateTimeOffset,
    // Day and TimeOfDay. The reference value must belong to the same family as the method, for
    // example OptOffset for PastOffset, or Get would ask for a type that was not stored. An
    // omitted reference is an empty optional. The Between methods have no defaults, so both ends
    // must be given. Amounts count years or days with a default of 1, except in the two TimeOnly
    // methods, which count minutes with a default of 60. Month and Weekday return text and skip
    // TemplateText.
    registry.Source<Date>(QStringLiteral("date"))
        .Method("Between", {Param<DateTime>("start"), Param<DateTime>("end")},
                [](Date &d, const A &a) { return TemplateText(d.Between(a.Get<DateTime>(0), a.Get<DateTime>(1))); })
        .Method("Past", {Param<int>("yearsToGoBack", 1), NullableParam<DateTime>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.Past(a.Get<int>(0), a.Get<OptDateTime>(1))); })
        .Method("Future", {Param<int>("yearsToGoForward", 1), NullableParam<DateTime>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.Future(a.Get<int>(0), a.Get<OptDateTime>(1))); })
        .Method("Soon", {Param<int>("days", 1), NullableParam<DateTime>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.Soon(a.Get<int>(0), a.Get<OptDateTime>(1))); })
        .Method("Recent", {Param<int>("days", 1), NullableParam<DateTime>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.Recent(a.Get<int>(0), a.Get<OptDateTime>(1))); })
        .Method("Timespan", {NullableParam<core::TimeSpan>("maxSpan")},
                [](Date &d, const A &a) { return TemplateText(d.Timespan(a.Get<std::optional<core::TimeSpan>>(0))); })
        .Method("BetweenOffset", {Param<DateTimeOffset>("start"), Param<DateTimeOffset>("end")},
                [](Date &d, const A &a) {
                    // Start and end share one type, so the indexes alone keep them in order. The
                    // same holds for the other Between methods.
                    return TemplateText(d.BetweenOffset(a.Get<DateTimeOffset>(0), a.Get<DateTimeOffset>(1)));
                })
        .Method("PastOffset", {Param<int>("yearsToGoBack", 1), NullableParam<DateTimeOffset>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.PastOffset(a.Get<int>(0), a.Get<OptOffset>(1))); })
        .Method("FutureOffset", {Param<int>("yearsToGoForward", 1), NullableParam<DateTimeOffset>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.FutureOffset(a.Get<int>(0), a.Get<OptOffset>(1))); })
        .Method("SoonOffset", {Param<int>("days", 1), NullableParam<DateTimeOffset>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.SoonOffset(a.Get<int>(0), a.Get<OptOffset>(1))); })
        .Method("RecentOffset", {Param<int>("days", 1), NullableParam<DateTimeOffset>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.RecentOffset(a.Get<int>(0), a.Get<OptOffset>(1))); })
        .Method("BetweenDateOnly", {Param<Day>("start"), Param<Day>("end")},
                [](Date &d, const A &a) { return TemplateText(d.BetweenDateOnly(a.Get<Day>(0), a.Get<Day>(1))); })
        .Method("PastDateOnly", {Param<int>("yearsToGoBack", 1), NullableParam<Day>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.PastDateOnly(a.Get<int>(0), a.Get<OptDay>(1))); })
        .Method("FutureDateOnly", {Param<int>("yearsToGoForward", 1), NullableParam<Day>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.FutureDateOnly(a.Get<int>(0), a.Get<OptDay>(1))); })
        .Method("SoonDateOnly", {Param<int>("days", 1), NullableParam<Day>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.SoonDateOnly(a.Get<int>(0), a.Get<OptDay>(1))); })
        .Method("RecentDateOnly", {Param<int>("days", 1), NullableParam<Day>("refDate")},
                [](Date &d, const A &a) { return TemplateText(d.RecentDateOnly(a.Get<int>(0), a.Get<OptDay>(1))); })
        .Method("BetweenTimeOnly", {Param<TimeOfDay>("start"), Param<TimeOfDay>("end")},
                [](Date &d, const A &a) {
                    return TemplateText(d.BetweenTimeOnly(a.Get<TimeOfDay>(0), a.Get<TimeOfDay>(1)));
                })
        .Method("SoonTimeOnly", {Param<int>("mins", 60), NullableParam<TimeOfDay>("refTime")},
                [](Date &d, const A &a) { return TemplateText(d.SoonTimeOnly(a.Get<int>(0), a.Get<OptTime>(1))); })
        .Method("RecentTimeOnly", {Param<int>("mins", 60), NullableParam<TimeOfDay>("refTime")},
                [](Date &d, const A &a) { return TemplateText(d.RecentTimeOnly(a.Get<int>(0), a.Get<OptTime>(1))); })
        .Method("Month", {Param<bool>("abbreviation", false), Param<bool>("useContext", false)},
                [](Date &d, const A &a) { return d.Month(a.Get<bool>(0), a.Get<bool>(1)); })
        .Method("Weekday", {Param<bool>("abbreviation", false), Param<bool>("useContext", false)},
                [](Date &d, const A &a) { return d.Weekday(a.Get<bool>(0), a.Get<bool>(1)); })
        .Method("TimeZoneString", {}, [](Date &d, const A &) { return d.TimeZoneString(); });
}

// Registers two Paragraphs entries that overlap. With no argument or one, only the first fits,
// because the second needs both min and max. With three, only the second fits. With two, such as 2
// and 5, both do: the first reads a count of 2 and the separator "5", the second a range from 2 to
// 5. Check how such a call resolves before touching either list.
void registerLorem(TemplateRegistry &registry)
{
    // A fixed line feed, not the platform's line ending, so the default output of Lines uses the
    // same separator on every system.
    const QString lines = QStringLiteral("\n");
    // Two line feeds leave an empty line between paragraphs. Both Paragraphs entries share this
    // default, so they stay alike when it changes. The parameters keep defaults in a std::any,
    // which owns its value, so these locals may end with the function.
    const QString paragraphs = QStringLiteral("\n\n");
    // In Sentence an omitted wordCount is an empty optional, but an omitted range is a present 0,
    // which is why range uses NullableParamWithDefault. Sentence thus receives (empty, 0), not
    // (empty, empty).
    registry.Source<Lorem>(QStringLiteral("lorem"))
        .Method("Word", {}, [](Lorem &l, const A &) { return l.Word(); })
        .Method("Words", {Param<int>("num", 3)}, [](Lorem &l, const A &a) { return l.Words(a.Get<int>(0)).join(u','); })
        .Method("Letter", {Param<int>("num", 1)}, [](Lorem &l, const A &a) { return l.Letter(a.Get<int>(0)); })
        .Method("Sentence", {NullableParam<int>("wordCount"), NullableParamWithDefault<int>("range", 0)},
                [](Lorem &l, const A &a) { return l.Sentence(a.Get<OptInt>(0), a.Get<OptInt>(1)); })
        .Method("Sentences", {NullableParam<int>("sentenceCount"), Param<QString>("separator", QStringLiteral(" "))},
                [](Lorem &l, const A &a) { return l.Sentences(a.Get<OptInt>(0), a.Get<QString>(1)); })
        .Method("Paragraph", {Param<int>("min", 3)}, [](Lorem &l, const A &a) { return l.Paragraph(a.Get<int>(0)); })
        .Method("Paragraphs", {Param<int>("count", 3), Param<QString>("separator", paragraphs)},
                [](Lorem &l, const A &a) { return l.Paragraphs(a.Get<int>(0), a.Get<QString>(1)); })
        .Method("Paragraphs", {Param<int>("min"), Param<int>("max"), Param<QString>("separator", paragraphs)},
                [](Lorem &l, const A &a) { return l.Paragraphs(a.Get<int>(0), a.Get<int>(1), a.Get<QString>(2)); })
        .Method("Text", {}, [](Lorem &l, const A &) { return l.Text(); })
        .Method("Lines", {NullableParam<int>("lineCount"), Param<QString>("separator", lines)},
                [](Lorem &l, const A &a) { return l.Lines(a.Get<OptInt>(0), a.Get<QString>(1)); })
        .Method("Slug", {Param<int>("wordcount", 3)}, [](Lorem &l, const A &a) { return l.Slug(a.Get<int>(0)); });
}

// Currency yields a whole record, of which only the Code field goes into the template's text.
void registerFinance(TemplateRegistry &registry)
{
    using core::Decimal;
    // The provider of CreditCardNumber can only be left out: its default is an empty CardType
    // optional, and any text given for it throws a FormatError during conversion, before the
    // lambda runs. In Iban the country code comes second, after the formatted flag.
    registry.Source<Finance>(QStringLiteral("finance"))
        .Method("Account", {Param<int>("length", 8)}, [](Finance &f, const A &a) { return f.Account(a.Get<int>(0)); })
        .Method("AccountName", {}, [](Finance &f, const A &) { return f.AccountName(); })
        .Method("Amount", {Param<Decimal>("min", Decimal(0)), Param<Decimal>("max", Decimal(1000)), Param<int>("decimals", 2)},
                [](Finance &f, const A &a) {
                    // Without arguments this is Amount(0, 1000, 2). The lower bound is 0 here but
                    // 1 in the Price method of commerce, so the two defaults are not
                    // interchangeable.
                    return TemplateText(f.Amount(a.Get<Decimal>(0), a.Get<Decimal>(1), a.Get<int>(2)));
                })
        .Method("TransactionType", {}, [](Finance &f, const A &) { return f.TransactionType(); })
        .Method("Currency", {Param<bool>("includeFundCodes", false)},
                [](Finance &f, const A &a) { return f.Currency(a.Get<bool>(0)).Code; })
        .Method("CreditCardNumber", {DefaultOnlyParam<CardType>("provider")},
                [](Finance &f, const A &a) { return f.CreditCardNumber(a.Get<std::optional<CardType>>(0)); })
        .Method("CreditCardCvv", {}, [](Finance &f, const A &) { return f.CreditCardCvv(); })
        .Method("BitcoinAddress", {}, [](Finance &f, const A &) { return f.BitcoinAddress(); })
        .Method("LitecoinAddress", {}, [](Finance &f, const A &) { return f.LitecoinAddress(); })
        .Method("EthereumAddress", {}, [](Finance &f, const A &) { return f.EthereumAddress(); })
        .Method("RoutingNumber", {}, [](Finance &f, const A &) { return f.RoutingNumber(); })
        .Method("Bic", {}, [](Finance &f, const A &) { return f.Bic(); })
        .Method("Iban", {Param<bool>("formatted", false), NullableParam<QString>("countryCode")},
                [](Finance &f, const A &a) { return f.Iban(a.Get<bool>(0), a.Get<OptText>(1)); });
}

} // namespace

// Fills the registry with sixteen sources through ten helpers. The helpers only add entries and
// read nothing that another one added, and each source name occurs once. A new data set needs its
// own register function and a call here; without the call its templates stay unknown to this
// registry.
void RegisterDataSetTemplates(TemplateRegistry &registry)
{
    registerLorem(registry);
    registerFinance(registry);
    registerDate(registry);
    registerName(registry);
    registerPhone(registry);
    registerInternet(registry);
    registerAddress(registry);
    registerCompany(registry);
    registerCommerce(registry);
    registerOthers(registry);
}

} // namespace vintrell::fakedata

/*
 * Produces address parts by drawing from the lists of the locale's "address" category. Plain
 * entries come through pick, while formats go through appendFormatted, which expands an entry into
 * a buffer and then replaces its symbols there. Both share m_lists and the data set's random
 * source, so the order of calls decides which draw each part receives.
 */
#include "fakedata/datasets/address.h"

#include "core/error.h"
#include "fakedata/randomizer.h"

#include <cmath>

namespace vintrell::fakedata::datasets {

namespace {

// For example, 0.03125 scales to 312.5 and gives 0.0312, while 0.09375 scales to 937.5 and gives
// 0.0938. Halves go to even only under the default floating-point rounding mode, which nearbyint
// follows.
double roundToFourDecimals(double value)
{
    // Scale, round half to even, scale back: the same steps on every machine.
    constexpr double power = 10000.0;
    return std::nearbyint(value * power) / power;
}

// Both lists need the same order of entries, because CardinalDirection and OrdinalDirection apply
// the same index bounds to either one.
QString directionPath(bool useAbbreviation)
{
    return useAbbreviation ? QStringLiteral("direction_abbr") : QStringLiteral("direction");
}

} // namespace

Address::Address(const QString &locale) : DataSet(locale, ResolveCategory<Address>()) {}

QString Address::formatted(const QString &path)
{
    QString text;
    text.reserve(48);
    appendFormatted(text, path);
    return text;
}

// Text already in out is kept: if it holds five characters, start is 5 and symbol replacement
// begins there, so a "#" among the first five stays.
void Address::appendFormatted(QString &out, const QString &path)
{
    // The same draws as GetFormattedValue(path), over the cached list and its formats; the
    // symbols are replaced in the expanded text itself.
    const qsizetype start = out.size();
    m_lists.PickExpandedInto(*this, path, out);
    Random()->ReplaceInPlace(out, start);
}

void Address::AppendStreetAddress(QString &out) { appendFormatted(out, QStringLiteral("street_address")); }
void Address::AppendSecondaryAddress(QString &out) { appendFormatted(out, QStringLiteral("secondary_address")); }
void Address::AppendCity(QString &out) { appendFormatted(out, QStringLiteral("city")); }
void Address::AppendZipCode(QString &out) { appendFormatted(out, QStringLiteral("postcode")); }

// A given format, even an empty one, gets symbol replacement only: no list is drawn from and no
// "#{...}" token is expanded.
QString Address::ZipCode(const std::optional<QString> &format)
{
    return format ? Random()->Replace(*format) : formatted(QStringLiteral("postcode"));
}

QString Address::City() { return formatted(QStringLiteral("city")); }

QString Address::StreetAddress(bool useFullAddress)
{
    // The street is drawn before the secondary address, so its draws are the same with and without
    // useFullAddress.
    const QString street = formatted(QStringLiteral("street_address"));
    return useFullAddress ? street + u' ' + formatted(QStringLiteral("secondary_address")) : street;
}

QString Address::CityPrefix() { return pick(QStringLiteral("city_prefix")); }
QString Address::CitySuffix() { return pick(QStringLiteral("city_suffix")); }
QString Address::StreetName() { return formatted(QStringLiteral("street_name")); }
QString Address::BuildingNumber() { return formatted(QStringLiteral("building_number")); }
QString Address::StreetSuffix() { return pick(QStringLiteral("street_suffix")); }
QString Address::SecondaryAddress() { return formatted(QStringLiteral("secondary_address")); }
QString Address::County() { return pick(QStringLiteral("county")); }
QString Address::Country() { return pick(QStringLiteral("country")); }

QString Address::FullAddress()
{
    // Street and city are drawn in statements of their own because C++ does not fix the order in
    // which the operands of + are evaluated; drawing them inside the sum could change the text for
    // a given seed.
    const QString street = formatted(QStringLiteral("street_address"));
    const QString city = formatted(QStringLiteral("city"));
    return street + QStringLiteral(", ") + city + QStringLiteral(", ") + Country();
}

QString Address::CountryCode(Iso3166Format format)
{
    switch (format) {
    case Iso3166Format::Alpha2:
        return pick(QStringLiteral("country_code"));
    case Iso3166Format::Alpha3:
        return pick(QStringLiteral("country_code_alpha_3"));
    }
    // Reached only by a value cast to the enum from another number, such as 1.
    throw core::ArgumentError(QStringLiteral("format"), QStringLiteral("Invalid country code"));
}

QString Address::State() { return pick(QStringLiteral("state")); }
QString Address::StateAbbr() { return pick(QStringLiteral("state_abbr")); }

// The default bounds are whole numbers, so rounding cannot leave them: a draw of 89.99997 becomes
// 90.
double Address::Latitude(double min, double max) { return roundToFourDecimals(Random()->Double(min, max)); }
double Address::Longitude(double min, double max) { return roundToFourDecimals(Random()->Double(min, max)); }

QString Address::Direction(bool useAbbreviation) { return pick(directionPath(useAbbreviation)); }

// The choice rests on position alone: bounds 0 and 4 cover entries 0 to 3, so the lists must hold
// the four cardinal directions first.
QString Address::CardinalDirection(bool useAbbreviation)
{
    return pick(directionPath(useAbbreviation), 0, 4);
}

// Bounds 4 and 8 cover entries 4 to 7, the second half of the eight.
QString Address::OrdinalDirection(bool useAbbreviation)
{
    return pick(directionPath(useAbbreviation), 4, 8);
}

} // namespace vintrell::fakedata::datasets

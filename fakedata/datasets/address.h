#pragma once

#include "fakedata/dataset.h"
#include "fakedata/detail/listcache.h"
#include "fakedata/enummembers.h"

#include <optional>

namespace vintrell::fakedata::datasets {

/// The two country-code forms of ISO 3166.
enum class Iso3166Format { Alpha2 = 2, Alpha3 = 3 };

/// Postcodes, cities, streets, counties, countries and country codes, states, coordinates and
/// compass directions.
class Address : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Address";

    explicit Address(const QString &locale = QStringLiteral("en"));

    /// format with "#", "?" and "*" replaced; the locale's postcode format when none is given.
    QString ZipCode(const std::optional<QString> &format = std::nullopt);
    QString City();
    /// The street address, followed by a space and a secondary address when useFullAddress.
    QString StreetAddress(bool useFullAddress = false);
    /// The draws and text of `StreetAddress(false)`, appended to out.
    void AppendStreetAddress(QString &out);
    /// The draws and text of `SecondaryAddress`, `City` and `ZipCode()`, appended to out.
    void AppendSecondaryAddress(QString &out);
    void AppendCity(QString &out);
    void AppendZipCode(QString &out);
    QString CityPrefix();
    QString CitySuffix();
    QString StreetName();
    QString BuildingNumber();
    QString StreetSuffix();
    QString SecondaryAddress();
    QString County();
    QString Country();
    /// Street address, city and country joined by ", ".
    QString FullAddress();
    /// An alpha-2 or alpha-3 code; any other format fails with core::ArgumentError.
    QString CountryCode(Iso3166Format format = Iso3166Format::Alpha2);
    QString State();
    QString StateAbbr();
    /// A double in [min, max] rounded to four decimals, halves to even.
    double Latitude(double min = -90.0, double max = 90.0);
    double Longitude(double min = -180.0, double max = 180.0);
    /// One of the eight directions.
    QString Direction(bool useAbbreviation = false);
    /// North, East, South or West (or their abbreviations).
    QString CardinalDirection(bool useAbbreviation = false);
    /// Northeast, Northwest, Southeast or Southwest (or their abbreviations).
    QString OrdinalDirection(bool useAbbreviation = false);

private:
    QString pick(const QString &path, std::optional<int> min = std::nullopt, std::optional<int> max = std::nullopt)
    {
        return m_lists.Pick(*this, path, min, max);
    }
    detail::ListCache m_lists;
    QString formatted(const QString &path);
    void appendFormatted(QString &out, const QString &path);
};

} // namespace vintrell::fakedata::datasets

template <>
struct vintrell::fakedata::EnumMembers<vintrell::fakedata::datasets::Iso3166Format>
{
    static constexpr std::array Members{std::pair{datasets::Iso3166Format::Alpha2, std::string_view("Alpha2")},
                                        std::pair{datasets::Iso3166Format::Alpha3, std::string_view("Alpha3")}};
};

/*
 * Builds British plates from a registration date and the vehicle's randomizer. The date is drawn
 * from a checked range, then turned into a plate whose second letter or age digits depend on it.
 * Limits and letter tables are function-local statics or constants, so a draw changes no state
 * here except that of the randomizer.
 */
#include "fakedata/extensions/extensionsforgreatbritainregistrationplate.h"

#include "fakedata/errors.h"
#include "fakedata/randomizer.h"

#include <string>

namespace vintrell::fakedata::extensions::unitedkingdom {

namespace {

QString isoDate(const core::DateTime &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.Year(), 4, 10, QLatin1Char('0'))
        .arg(date.Month(), 2, 10, QLatin1Char('0'))
        .arg(date.Day(), 2, 10, QLatin1Char('0'));
}

// Compares full ticks rather than calendar dates. Both limits themselves are accepted, and the
// argument name passed in ends up in the error.
void checkRange(const core::DateTime &value, const QString &argument)
{
    const auto &earliest = ExtensionsForGreatBritainRegistrationPlate::EarliestRegistration();
    const auto &latest = ExtensionsForGreatBritainRegistrationPlate::LatestRegistration();
    if (value.Ticks() < earliest.Ticks() || value.Ticks() > latest.Ticks()) {
        throw ArgumentOutOfRangeError(argument, QStringLiteral("Can only accept registration dates between %1 and %2.")
                                                    .arg(isoDate(earliest), isoDate(latest)));
    }
}

} // namespace

const core::DateTime &ExtensionsForGreatBritainRegistrationPlate::StartOfCurrentStyle()
{
    static const core::DateTime value(2001, 9, 1);
    return value;
}

// Shares the object of the style's start date, so moving that date moves the lower limit as well.
const core::DateTime &ExtensionsForGreatBritainRegistrationPlate::EarliestRegistration()
{
    return StartOfCurrentStyle();
}

const core::DateTime &ExtensionsForGreatBritainRegistrationPlate::LatestRegistration()
{
    static const core::DateTime value(2051, 2, 28);
    return value;
}

// Every letter of PrimaryLocations except X needs a key here, because the plate generator looks
// the letter up with at(), which throws on a missing key.
const std::map<char16_t, std::u16string_view> &ExtensionsForGreatBritainRegistrationPlate::SecondaryLocations()
{
    static const std::map<char16_t, std::u16string_view> table{
        {u'A', u"ABCDEFGJKMNOPRSTUVWXY"},    {u'B', u"ABCDEFGHJKLMNOPRSTUVWX"},
        {u'C', u"ABCDEFGHJKLMNOPRSTUVWX"},   {u'D', u"ABCDEFGHJKLMNOPSTUVWXY"},
        {u'E', u"ABCEFGJKLMNOPRSTUVWXY"},    {u'F', u"ABCDEFGHJKLMNPRSTVWXY"},
        {u'G', u"ABCDEFGHJKLMNPRSTUVWXY"},   {u'H', u"ABCDEFGHJKLMNPRSTUVWY"},
        {u'K', u"ABCDEFGHJKLMNOPRSTUVWXY"},  {u'L', u"ABCDEFGHJKLMNOPRSTUVWXY"},
        {u'M', u"ABCDEFGHJKLMPTUVWX"},       {u'N', u"ABCDEFGHJKLMNOPRSTUVWXY"},
        {u'O', u"ABCDEFGHJLMOPTUVWXY"},      {u'P', u"ABCDEFGHJKLMNOPRSTUVWXYZ"},
        {u'R', u"ABCDEFGHJKLMNOPRSTVWXY"},   {u'S', u"ABCDEFGHJKLMNOPRSTVWXY"},
        {u'V', u"ABCEFGHJKLMNOPRSTUVXY"},    {u'W', u"ABDEFGHJKLMNOPRSTUVWXY"},
        {u'Y', u"ABCDEFGHJKLMNOPRSTUVWXY"},
    };
    return table;
}

// The date is drawn before any plate letter. Changing that order would change the plates a seeded
// randomizer yields.
QString ExtensionsForGreatBritainRegistrationPlate::GbRegistrationPlate(datasets::Vehicle &vehicle,
                                                                        const core::DateTime &dateFrom,
                                                                        const core::DateTime &dateTo)
{
    return GenerateCurrentStylePlates(vehicle, GenerateRegistrationDate(vehicle, dateFrom, dateTo));
}

core::DateTime ExtensionsForGreatBritainRegistrationPlate::GenerateRegistrationDate(datasets::Vehicle &vehicle,
                                                                                   core::DateTime dateFrom,
                                                                                   core::DateTime dateTo)
{
    // Both checks come before the swap, so an error names the argument as the caller passed it.
    checkRange(dateFrom, QStringLiteral("dateFrom"));
    checkRange(dateTo, QStringLiteral("dateTo"));
    if (dateTo.Ticks() < dateFrom.Ticks())
        std::swap(dateFrom, dateTo);
    // Times are cut off before subtracting. Otherwise 1 September 18:00 to 2 September 06:00 would
    // count as zero whole days and the second date could not be drawn.
    const core::DateTime from = dateFrom.DateAtMidnight();
    const core::DateTime to = dateTo.DateAtMidnight();
    const int days = (to - from).Days();
    // The offset counts from the earlier date: 1 to 3 September gives days = 2 and offsets 0 to 2.
    // Equal dates give 0 and return that date.
    return from.AddDays(vehicle.Random()->Number(0, days));
}

QString ExtensionsForGreatBritainRegistrationPlate::GenerateCurrentStylePlates(datasets::Vehicle &vehicle,
                                                                              const core::DateTime &date)
{
    Randomizer &random = *vehicle.Random();
    const char16_t primary = random.ArrayElement(PrimaryLocations);
    char16_t secondary = u'A';
    if (primary == u'X') {
        // Plates of the X area carry the letter of the month's issuing batch.
        static constexpr std::u16string_view byMonth = u"EFABCD";
        // The index repeats every six months: January and July give 0 and "E", March and September
        // give 2 and "A", June and December give 5 and "D".
        secondary = byMonth[static_cast<std::size_t>((date.Month() - 1) % 6)];
    } else {
        secondary = random.ArrayElement(SecondaryLocations().at(primary));
    }
    QString plate = QString(QChar(primary)) + QChar(secondary) + AgeIdentifier(date);
    // The plate holds just four characters here, memory tag and age digits, so the whole of it is
    // compared. S with N and a date from March to August 2007 is the case that matches.
    plate.replace(QStringLiteral("SN07"), QStringLiteral("TN07"));
    const std::u16string letters = random.ArrayElements(std::u16string(SequenceLetters), 3);
    plate += QString::fromStdU16String(letters);
    return plate;
}

// The age changes in March and September, so January and February still belong to the previous
// year's September. September 2001 gives 2001 - 1950 = 51, January 2002 gives 2002 - 2000 + 49 =
// 51, and March 2002 gives 2, padded to "02".
QString ExtensionsForGreatBritainRegistrationPlate::AgeIdentifier(const core::DateTime &date)
{
    const int month = date.Month();
    int age = 0;
    if (month >= 3 && month <= 8)
        age = date.Year() - 2000;
    else if (month >= 9)
        age = date.Year() - 1950;
    else
        age = date.Year() - 2000 + 49;
    // September 2050 to February 2051 would be 100: the plate keeps two digits, "00".
    return QStringLiteral("%1").arg(age % 100, 2, 10, QLatin1Char('0'));
}

} // namespace vintrell::fakedata::extensions::unitedkingdom

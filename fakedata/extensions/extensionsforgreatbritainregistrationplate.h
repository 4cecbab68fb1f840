#pragma once

#include "core/datetime.h"
#include "fakedata/datasets/vehicle.h"

#include <QtCore/QString>

#include <map>
#include <string_view>

namespace vintrell::fakedata::extensions::unitedkingdom {

/// Current-style British registration plates (from September 2001): two memory-tag letters,
/// the two-digit age identifier of the registration date and three sequence letters, "AB51ABC".
class ExtensionsForGreatBritainRegistrationPlate
{
public:
    static const core::DateTime &StartOfCurrentStyle();
    static const core::DateTime &EarliestRegistration();
    static const core::DateTime &LatestRegistration();
    /// The sequence letters (no I and no Q).
    static constexpr std::u16string_view SequenceLetters = u"ABCDEFGHJKLMNOPRSTUVWXYZ";
    /// The first letters of the memory tag.
    static constexpr std::u16string_view PrimaryLocations = u"ABCDEFGHKLMNOPRSVWXY";
    /// The second letters each first letter allows; X is decided by the month instead.
    static const std::map<char16_t, std::u16string_view> &SecondaryLocations();

    /// A plate for a registration date drawn between dateFrom and dateTo (in either order), both
    /// within 2001-09-01 to 2051-02-28, else ArgumentOutOfRangeError naming the argument.
    static QString GbRegistrationPlate(datasets::Vehicle &vehicle, const core::DateTime &dateFrom,
                                       const core::DateTime &dateTo);

    /// The plate of a vehicle registered on date.
    static QString GenerateCurrentStylePlates(datasets::Vehicle &vehicle, const core::DateTime &date);
    /// A day from dateFrom to dateTo (checked, swapped when reversed, cut to their dates).
    static core::DateTime GenerateRegistrationDate(datasets::Vehicle &vehicle, core::DateTime dateFrom,
                                                   core::DateTime dateTo);
    /// The two age digits of a registration date: March to August the year's last two digits,
    /// September to December 50 more, January and February those of the previous September;
    /// the last registrations (September 2050 to February 2051) read "00".
    static QString AgeIdentifier(const core::DateTime &date);
};

} // namespace vintrell::fakedata::extensions::unitedkingdom

#pragma once

#include "fakedata/datasets/address.h"
#include "fakedata/datasets/finance.h"
#include "fakedata/enummembers.h"

#include <QtCore/QString>

namespace vintrell::fakedata::extensions::unitedkingdom {

/// The kinds of UK VAT registration number.
enum class VatRegistrationNumberType : std::int32_t {
    Standard = 0,
    BranchTrader = 1,
    GovernmentDepartment = 2,
    HealthAuthority = 3,
};

/// United Kingdom bank, insurance and tax numbers and the country names of the kingdom.
class ExtensionsForUnitedKingdom
{
public:
    /// A bank sort code: "##-##-##", or six digits without the separator.
    static QString SortCode(datasets::Finance &finance, bool includeSeparator = true);
    /// A national insurance number: two prefix letters, six digits and a suffix letter A to D,
    /// as "AB 12 34 56 C" or "AB123456C".
    static QString Nino(datasets::Finance &finance, bool includeSeparator = true);
    /// One of the countries of the kingdom from the British English document (falling back to
    /// "en"), whatever the locale of the address data set.
    static QString CountryOfUnitedKingdom(datasets::Address &address);
    /// A VAT registration number of the given kind, "GB 000 1234 67" style with the separator.
    /// A value outside the declared kinds fails with NotImplementedError (after the number draw).
    static QString VatNumber(datasets::Finance &finance,
                             VatRegistrationNumberType registrationNumberType = VatRegistrationNumberType::Standard,
                             bool includeSeparator = true);
    /// The two check digits of a seven-digit VAT number (0..9999999): the digits weighted 8 down
    /// to 2 plus the check make a multiple of 97.
    static int CalculateChecksum(int number);
};

} // namespace vintrell::fakedata::extensions::unitedkingdom

template <>
struct vintrell::fakedata::EnumMembers<vintrell::fakedata::extensions::unitedkingdom::VatRegistrationNumberType>
{
    using Type = extensions::unitedkingdom::VatRegistrationNumberType;
    static constexpr std::array Members{std::pair{Type::Standard, std::string_view("Standard")},
                                        std::pair{Type::BranchTrader, std::string_view("BranchTrader")},
                                        std::pair{Type::GovernmentDepartment, std::string_view("GovernmentDepartment")},
                                        std::pair{Type::HealthAuthority, std::string_view("HealthAuthority")}};
};

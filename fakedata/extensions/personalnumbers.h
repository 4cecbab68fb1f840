#pragma once

// The national personal identity numbers, built from a randomizer, a gender and a date of birth.
// The per-country classes offer them on a person and keep the first number made for it; the
// builders here are what they call, and can be used without a person.

#include "core/datetime.h"
#include "fakedata/datasets/name.h"
#include "fakedata/enummembers.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <vector>

namespace vintrell::fakedata {
class Randomizer;
}

namespace vintrell::fakedata::extensions {

using Gender = datasets::Name::Gender;

namespace unitedstates {
/// A social security number "area-group-serial"; the area is never 666.
QString GenerateSsn(Randomizer &random);
} // namespace unitedstates

namespace sweden {
/// Birth date, day plus dayOffset (60 for a coordination number), two digits of the birth time's
/// hundredths of a second, a gender digit and the Luhn check digit of the last nine: 12 digits.
/// A gender outside the declared values is ArgumentOutOfRangeError on "gender".
QString GenerateIndividualNumber(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth,
                                 int dayOffset = 0);
/// An odd digit 1..9 for a man, an even one for a woman.
int GetGenderNumber(Randomizer &random, Gender gender);
/// The Luhn check digit of a digit text, weights 2, 1, 2, ... from the left.
int GetLuhn(const QString &digits);
} // namespace sweden

namespace romania {
/// The counties of the personal numeric code, with their codes.
enum class RomanianBirthCounty : std::int32_t {
    Alba = 1, Arad = 2, Arges = 3, Bacau = 4, Bihor = 5, BistritaNasaud = 6, Botosani = 7, Brasov = 8,
    Braila = 9, Buzau = 10, CarasSeverin = 11, Cluj = 12, Constanta = 13, Covasna = 14, Dambovita = 15,
    Dolj = 16, Galati = 17, Gorj = 18, Harghita = 19, Hunedoara = 20, Ialomita = 21, Iasi = 22, Ilfov = 23,
    Maramures = 24, Mehedinti = 25, Mures = 26, Neamt = 27, Olt = 28, Prahova = 29, SatuMare = 30,
    Salaj = 31, Sibiu = 32, Suceava = 33, Teleorman = 34, Timis = 35, Tulcea = 36, Vaslui = 37,
    Valcea = 38, Vrancea = 39, Bucuresti = 40, BucurestiSector1 = 41, BucurestiSector2 = 42,
    BucurestiSector3 = 43, BucurestiSector4 = 44, BucurestiSector5 = 45, BucurestiSector6 = 46,
    Calarasi = 51, Giurgiu = 52,
};
/// The 13-digit personal numeric code: century and gender digit, "yyMMdd", county, a number
/// 1..999 and the check digit. A birth year outside 1800..2099 is ArgumentOutOfRangeError on
/// "Year" (after the county draw).
QString GenerateCnp(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth);
/// The check digit of the first 12 digits (weights 2 7 9 1 4 6 3 5 8 2 7 9; 10 counts as 1).
int GenerateChecksum(const QString &twelveDigits);
} // namespace romania

namespace portugal {
/// A person's tax number: a first digit 1 or 2, seven digits, the check digit.
QString GenerateNif(Randomizer &random);
} // namespace portugal

namespace poland {
/// The 11-digit PESEL: birth date with the century in the month, three digits, the gender digit
/// (even for a woman) and the check digit. Years before 1800 or from 2300 on are
/// ArgumentOutOfRangeError.
QString GeneratePesel(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth);
/// Weights of the PESEL digits (the eleventh is not used by the check).
inline constexpr std::array<int, 11> PeselWeights{1, 3, 7, 9, 1, 3, 7, 9, 1, 3, 1};
} // namespace poland

namespace norway {
/// The 11-digit birth number: "ddMMyy", the individual number and two modulus-11 check digits;
/// individual numbers are drawn until both check digits are below 10.
QString GenerateFodselsnummer(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth);
/// An individual number of the birth year's range, even for a woman, as 3 digits; a year
/// outside 1854..2039 is ArgumentOutOfRangeError on "year".
QString GenerateIndividualNumber(Randomizer &random, Gender gender, int year);
/// The two check digits of "ddMMyy" + individual; either may be 10 or more (not valid).
std::pair<int, int> GenerateChecksum(const QString &date, const QString &individual);
} // namespace norway

namespace iran {
/// Nine random digits and the modulus-11 check digit.
QString GenerateIranianNationalNumber(Randomizer &random);
} // namespace iran

namespace finland {
/// "ddMMyy", the century sign, an individual number (odd for a man) and the check character.
QString GenerateHenkilotunnus(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth);
} // namespace finland

namespace denmark {
/// "ddMMyy", "-" when includeDash, and four digits; with validChecksum the modulus-11 check
/// digit is the fourth and is odd for a man. A year outside 1858..2057 is
/// ArgumentOutOfRangeError on "year".
QString GenerateCpr(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth, bool validChecksum,
                    bool includeDash);
/// The check digit of "ddMMyy" + three digits (weights 4 3 2 7 6 5 4 3 2): 11 - r, 0 for r = 0;
/// 10 means no check digit fits.
int GenerateChecksum(const QString &nineDigits);
} // namespace denmark

namespace canada {
/// Nine digits passing the Luhn check, written in three groups of three.
QString GenerateSin(Randomizer &random);
} // namespace canada

namespace brazil {
/// Nine random digits and the two CPF check digits.
std::vector<int> GenerateCpfDigits(Randomizer &random);
/// The 11 digits as "000.000.000-00", or alone.
QString FormatCpf(const std::vector<int> &digits, bool includeFormatSymbols);
} // namespace brazil

namespace belgium {
/// "yyMMdd", a sequence number (even for a woman) and the modulus-97 check number; with symbols
/// as "yy.MM.dd-sss.cc".
QString GenerateNationalNumber(Randomizer &random, Gender gender, const core::DateTime &dateOfBirth,
                               bool includeFormatSymbols);
/// 97 - (base mod 97), base being the nine digits read as a number, plus 2,000,000,000 for a
/// birth from 2000 on.
int CalculateCheckNumber(const QString &base, const core::DateTime &dateOfBirth);
/// The 11 digits written "yy.MM.dd-sss.cc".
QString FormatNationalNumber(const QString &digits);
} // namespace belgium

} // namespace vintrell::fakedata::extensions

template <>
struct vintrell::fakedata::EnumMembers<vintrell::fakedata::extensions::romania::RomanianBirthCounty>
{
    using C = extensions::romania::RomanianBirthCounty;
    static constexpr std::array Members{
        std::pair{C::Alba, std::string_view("Alba")},
        std::pair{C::Arad, std::string_view("Arad")},
        std::pair{C::Arges, std::string_view("Arges")},
        std::pair{C::Bacau, std::string_view("Bacau")},
        std::pair{C::Bihor, std::string_view("Bihor")},
        std::pair{C::BistritaNasaud, std::string_view("BistritaNasaud")},
        std::pair{C::Botosani, std::string_view("Botosani")},
        std::pair{C::Brasov, std::string_view("Brasov")},
        std::pair{C::Braila, std::string_view("Braila")},
        std::pair{C::Buzau, std::string_view("Buzau")},
        std::pair{C::CarasSeverin, std::string_view("CarasSeverin")},
        std::pair{C::Cluj, std::string_view("Cluj")},
        std::pair{C::Constanta, std::string_view("Constanta")},
        std::pair{C::Covasna, std::string_view("Covasna")},
        std::pair{C::Dambovita, std::string_view("Dambovita")},
        std::pair{C::Dolj, std::string_view("Dolj")},
        std::pair{C::Galati, std::string_view("Galati")},
        std::pair{C::Gorj, std::string_view("Gorj")},
        std::pair{C::Harghita, std::string_view("Harghita")},
        std::pair{C::Hunedoara, std::string_view("Hunedoara")},
        std::pair{C::Ialomita, std::string_view("Ialomita")},
        std::pair{C::Iasi, std::string_view("Iasi")},
        std::pair{C::Ilfov, std::string_view("Ilfov")},
        std::pair{C::Maramures, std::string_view("Maramures")},
        std::pair{C::Mehedinti, std::string_view("Mehedinti")},
        std::pair{C::Mures, std::string_view("Mures")},
        std::pair{C::Neamt, std::string_view("Neamt")},
        std::pair{C::Olt, std::string_view("Olt")},
        std::pair{C::Prahova, std::string_view("Prahova")},
        std::pair{C::SatuMare, std::string_view("SatuMare")},
        std::pair{C::Salaj, std::string_view("Salaj")},
        std::pair{C::Sibiu, std::string_view("Sibiu")},
        std::pair{C::Suceava, std::string_view("Suceava")},
        std::pair{C::Teleorman, std::string_view("Teleorman")},
        std::pair{C::Timis, std::string_view("Timis")},
        std::pair{C::Tulcea, std::string_view("Tulcea")},
        std::pair{C::Vaslui, std::string_view("Vaslui")},
        std::pair{C::Valcea, std::string_view("Valcea")},
        std::pair{C::Vrancea, std::string_view("Vrancea")},
        std::pair{C::Bucuresti, std::string_view("Bucuresti")},
        std::pair{C::BucurestiSector1, std::string_view("BucurestiSector1")},
        std::pair{C::BucurestiSector2, std::string_view("BucurestiSector2")},
        std::pair{C::BucurestiSector3, std::string_view("BucurestiSector3")},
        std::pair{C::BucurestiSector4, std::string_view("BucurestiSector4")},
        std::pair{C::BucurestiSector5, std::string_view("BucurestiSector5")},
        std::pair{C::BucurestiSector6, std::string_view("BucurestiSector6")},
        std::pair{C::Calarasi, std::string_view("Calarasi")},
        std::pair{C::Giurgiu, std::string_view("Giurgiu")}};
};

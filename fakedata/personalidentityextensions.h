#pragma once

// Personal identity numbers offered on a person (see `PersonWithContext`) for the countries
// that have no business numbers; the United States, Portugal, Poland and Brazil offer theirs
// beside their company numbers. Operations marked "kept" store their first result in the
// person's context under a fixed key and return it on every later call, whatever the arguments.

#include "fakedata/detail/keptvalue.h"
#include "fakedata/codicefiscalegenerator.h"
#include "fakedata/personalnumbers.h"
#include "fakedata/randomizer.h"

#include <concepts>

namespace vintrell::fakedata::extensions {

namespace sweden {

class ExtensionsForSweden
{
public:
    /// The Swedish personal number, kept.
    template <PersonWithContext P>
    static QString Personnummer(P &person)
    {
        return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForSwedenPersonnummer"), [&] {
            return GenerateIndividualNumber(*person.Random(), person.Gender, person.DateOfBirth, 0);
        });
    }
    /// The Swedish coordination number (day of month plus 60), kept.
    template <PersonWithContext P>
    static QString Samordningsnummer(P &person)
    {
        return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForSwedenSamordningsnummer"), [&] {
            return GenerateIndividualNumber(*person.Random(), person.Gender, person.DateOfBirth, 60);
        });
    }
};

} // namespace sweden

namespace romania {

class ExtensionsForRomania
{
public:
    /// The Romanian personal numeric code, kept.
    template <PersonWithContext P>
    static QString Cnp(P &person)
    {
        return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForRomaniaCNP"),
                                     [&] { return GenerateCnp(*person.Random(), person.Gender, person.DateOfBirth); });
    }
};

} // namespace romania

namespace norway {

class ExtensionsForNorway
{
public:
    /// The Norwegian birth number, kept.
    template <PersonWithContext P>
    static QString Fodselsnummer(P &person)
    {
        return detail::Kept<QString>(person.Context(), QString::fromUtf8("ExtensionsForNorwayFødselsnummer"), [&] {
            return GenerateFodselsnummer(*person.Random(), person.Gender, person.DateOfBirth);
        });
    }
};

} // namespace norway

namespace italy {

class ExtensionsForItaly
{
public:
    /// The Italian tax code from the person's names, birth date and gender; drawn anew each call.
    template <PersonWithContext P>
    static QString CodiceFiscale(P &person, bool validChecksum = true)
    {
        return CodiceFiscaleGenerator::Generate(person.LastName, person.FirstName, person.DateOfBirth,
                                                person.Gender == Gender::Male, validChecksum);
    }
};

} // namespace italy

namespace iran {

class ExtensionsForIran
{
public:
    /// The Iranian national code, kept.
    template <PersonWithContext P>
    static QString IranianNationalNumber(P &person)
    {
        return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForIranIranianNationalNumber"),
                                     [&] { return GenerateIranianNationalNumber(*person.Random()); });
    }
};

} // namespace iran

namespace finland {

class ExtensionsForFinland
{
public:
    /// The Finnish personal identity code, kept.
    template <PersonWithContext P>
    static QString Henkilotunnus(P &person)
    {
        return detail::Kept<QString>(person.Context(), QString::fromUtf8("ExtensionsForFinlandHenkilötunnus"), [&] {
            return GenerateHenkilotunnus(*person.Random(), person.Gender, person.DateOfBirth);
        });
    }
};

} // namespace finland

namespace denmark {

class ExtensionsForDenmark
{
public:
    /// The Danish CPR number, kept in the form of the first call.
    template <PersonWithContext P>
    static QString Cpr(P &person, bool validChecksum = true, bool includeDash = true)
    {
        return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForDenmarkCPR"), [&] {
            return GenerateCpr(*person.Random(), person.Gender, person.DateOfBirth, validChecksum, includeDash);
        });
    }
};

} // namespace denmark

namespace canada {

class ExtensionsForCanada
{
public:
    /// The Canadian social insurance number, kept.
    template <PersonWithContext P>
    static QString Sin(P &person)
    {
        return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForCanadaSIN"),
                                     [&] { return GenerateSin(*person.Random()); });
    }
};

} // namespace canada

namespace belgium {

class ExtensionsForBelgium
{
public:
    /// The Belgian national register number; drawn anew each call.
    template <PersonWithContext P>
    static QString NationalNumber(P &person, bool includeFormatSymbols = true)
    {
        return GenerateNationalNumber(*person.Random(), person.Gender, person.DateOfBirth, includeFormatSymbols);
    }
};

} // namespace belgium

} // namespace vintrell::fakedata::extensions

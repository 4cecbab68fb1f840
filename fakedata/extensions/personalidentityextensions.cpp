/*
 * Connects a `Person` to the number generators of nine countries, passing on the person's own
 * randomizer and, where the scheme needs them, gender and birth date. The kept methods hand
 * detail::Kept a key and a lambda that runs the generator, so a birth date changed later does not
 * alter a number already kept. The Italian and Belgian methods call their generators directly.
 */
#include "fakedata/extensions/personalidentityextensions.h"

#include "fakedata/detail/keptvalue.h"
#include "fakedata/randomizer.h"

namespace vintrell::fakedata::extensions {

QString sweden::ExtensionsForSweden::Personnummer(Person &person)
{
    return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForSwedenPersonnummer"), [&] {
        return GenerateIndividualNumber(*person.Random(), person.Gender, person.DateOfBirth, 0);
    });
}

QString sweden::ExtensionsForSweden::Samordningsnummer(Person &person)
{
    // A key of its own lets this number stand beside the Personnummer of the same person. The
    // offset 60 goes onto the day, so a birth on the 7th shows as 67.
    return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForSwedenSamordningsnummer"), [&] {
        return GenerateIndividualNumber(*person.Random(), person.Gender, person.DateOfBirth, 60);
    });
}

QString romania::ExtensionsForRomania::Cnp(Person &person)
{
    return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForRomaniaCNP"),
                                 [&] { return GenerateCnp(*person.Random(), person.Gender, person.DateOfBirth); });
}

QString norway::ExtensionsForNorway::Fodselsnummer(Person &person)
{
    return detail::Kept<QString>(person.Context(), QString::fromUtf8("ExtensionsForNorwayFødselsnummer"), [&] {
        return GenerateFodselsnummer(*person.Random(), person.Gender, person.DateOfBirth);
    });
}

QString italy::ExtensionsForItaly::CodiceFiscale(Person &person, bool validChecksum)
{
    // Gender is reduced to male or not male, the form the generator takes.
    return CodiceFiscaleGenerator::Generate(person.LastName, person.FirstName, person.DateOfBirth,
                                            person.Gender == Gender::Male, validChecksum);
}

QString italy::ExtensionsForItaly::CodiceFiscale(datasets::Finance &, const QString &lastName,
                                                 const QString &firstName, const core::DateTime &birthday,
                                                 bool isMale, bool validChecksum)
{
    return CodiceFiscaleGenerator::Generate(lastName, firstName, birthday, isMale, validChecksum);
}

QString iran::ExtensionsForIran::IranianNationalNumber(Person &person)
{
    // Neither gender nor birth date enters this number; only the randomizer is used.
    return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForIranIranianNationalNumber"),
                                 [&] { return GenerateIranianNationalNumber(*person.Random()); });
}

QString finland::ExtensionsForFinland::Henkilotunnus(Person &person)
{
    return detail::Kept<QString>(person.Context(), QString::fromUtf8("ExtensionsForFinlandHenkilötunnus"), [&] {
        return GenerateHenkilotunnus(*person.Random(), person.Gender, person.DateOfBirth);
    });
}

QString denmark::ExtensionsForDenmark::Cpr(Person &person, bool validChecksum, bool includeDash)
{
    // The key holds neither flag. After a first call with includeDash false, a later call with the
    // default arguments still returns the text without a dash.
    return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForDenmarkCPR"), [&] {
        return GenerateCpr(*person.Random(), person.Gender, person.DateOfBirth, validChecksum, includeDash);
    });
}

QString canada::ExtensionsForCanada::Sin(Person &person)
{
    return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForCanadaSIN"),
                                 [&] { return GenerateSin(*person.Random()); });
}

QString belgium::ExtensionsForBelgium::NationalNumber(Person &person, bool includeFormatSymbols)
{
    // Each call draws a new sequence number, so two calls can differ and both move the person's
    // randomizer on.
    return GenerateNationalNumber(*person.Random(), person.Gender, person.DateOfBirth, includeFormatSymbols);
}

} // namespace vintrell::fakedata::extensions

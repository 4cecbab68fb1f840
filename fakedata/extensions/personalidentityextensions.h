#pragma once

// Personal identity numbers offered on a `Person` for the countries that have no business
// numbers; the United States, Portugal, Poland and Brazil offer theirs beside their company
// numbers. Operations marked "kept" store their first result in the person's context under a
// fixed key and return it on every later call, whatever the arguments; a failing call stores
// nothing.

#include "core/datetime.h"
#include "fakedata/datasets/finance.h"
#include "fakedata/extensions/codicefiscalegenerator.h"
#include "fakedata/extensions/personalnumbers.h"
#include "fakedata/person.h"

#include <QtCore/QString>

namespace vintrell::fakedata::extensions {

namespace sweden {

class ExtensionsForSweden
{
public:
    /// The Swedish personal number, kept.
    static QString Personnummer(Person &person);
    /// The Swedish coordination number (day of month plus 60), kept.
    static QString Samordningsnummer(Person &person);
};

} // namespace sweden

namespace romania {

class ExtensionsForRomania
{
public:
    /// The Romanian personal numeric code, kept.
    static QString Cnp(Person &person);
};

} // namespace romania

namespace norway {

class ExtensionsForNorway
{
public:
    /// The Norwegian birth number, kept.
    static QString Fodselsnummer(Person &person);
};

} // namespace norway

namespace italy {

class ExtensionsForItaly
{
public:
    /// The Italian tax code from the person's names, birth date and gender; drawn anew each call.
    static QString CodiceFiscale(Person &person, bool validChecksum = true);
    /// The same from the given parts, offered on the hub's finance data set (which it does not
    /// read).
    static QString CodiceFiscale(datasets::Finance &finance, const QString &lastName, const QString &firstName,
                                 const core::DateTime &birthday, bool isMale, bool validChecksum = true);
};

} // namespace italy

namespace iran {

class ExtensionsForIran
{
public:
    /// The Iranian national code, kept.
    static QString IranianNationalNumber(Person &person);
};

} // namespace iran

namespace finland {

class ExtensionsForFinland
{
public:
    /// The Finnish personal identity code, kept.
    static QString Henkilotunnus(Person &person);
};

} // namespace finland

namespace denmark {

class ExtensionsForDenmark
{
public:
    /// The Danish CPR number, kept in the form of the first call.
    static QString Cpr(Person &person, bool validChecksum = true, bool includeDash = true);
};

} // namespace denmark

namespace canada {

class ExtensionsForCanada
{
public:
    /// The Canadian social insurance number, kept.
    static QString Sin(Person &person);
};

} // namespace canada

namespace belgium {

class ExtensionsForBelgium
{
public:
    /// The Belgian national register number; drawn anew each call.
    static QString NationalNumber(Person &person, bool includeFormatSymbols = true);
};

} // namespace belgium

} // namespace vintrell::fakedata::extensions

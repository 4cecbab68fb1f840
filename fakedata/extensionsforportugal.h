#pragma once

#include "fakedata/company.h"

#include "fakedata/detail/keptvalue.h"
#include "fakedata/personalnumbers.h"
#include "fakedata/randomizer.h"

#include <QtCore/QString>

namespace vintrell::fakedata::extensions::portugal {

/// Portuguese tax numbers.
class ExtensionsForPortugal
{
public:
    /// A company tax number (NIPC): a first digit of 5, 6, 8 or 9, seven digits, a check digit.
    static QString Nipc(datasets::Company &company);

    /// The Portuguese personal tax number, kept.
    template <PersonWithContext P>
    static QString Nif(P &person)
    {
        return detail::Kept<QString>(person.Context(), QStringLiteral("ExtensionsForPortugalNIF"),
                                     [&] { return GenerateNif(*person.Random()); });
    }
};

} // namespace vintrell::fakedata::extensions::portugal

#pragma once

#include "fakedata/datasets/company.h"

#include "fakedata/extensions/personalnumbers.h"
#include "fakedata/person.h"

#include <QtCore/QString>

namespace vintrell::fakedata::extensions::portugal {

/// Portuguese tax numbers.
class ExtensionsForPortugal
{
public:
    /// A company tax number (NIPC): a first digit of 5, 6, 8 or 9, seven digits, a check digit.
    static QString Nipc(datasets::Company &company);

    /// The Portuguese personal tax number, kept.
    static QString Nif(Person &person);
};

} // namespace vintrell::fakedata::extensions::portugal

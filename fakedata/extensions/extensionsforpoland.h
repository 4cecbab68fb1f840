#pragma once

#include "fakedata/datasets/company.h"

#include "fakedata/extensions/personalnumbers.h"
#include "fakedata/person.h"

#include <QtCore/QString>

#include <array>

namespace vintrell::fakedata::extensions::poland {

/// Polish tax and statistical numbers.
class ExtensionsForPoland
{
public:
    /// The kinds of REGON: 9 digits for a company, 14 for a local unit, or either.
    enum class RegonType { Regon9 = 9, Regon14 = 14, Random = 15 };

    static constexpr std::array<int, 9> NipWeights{6, 5, 7, 2, 3, 4, 5, 6, 7};
    static constexpr std::array<int, 8> Regon9Weights{8, 9, 2, 3, 4, 5, 6, 7};
    static constexpr std::array<int, 13> Regon14Weights{2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8};

    /// A tax identification number (NIP): nine digits and their modulus-11 check digit; the
    /// ninth digit is moved on by one where the check would be 10.
    static QString Nip(datasets::Company &company);
    /// A statistical number of 9 or 14 digits, the last a modulus-11 check digit (10 counts as
    /// 0); `Random` picks the length. Another type fails with KeyNotFoundError.
    static QString Regon(datasets::Company &company, RegonType type = RegonType::Regon9);

    /// The PESEL, kept.
    static QString Pesel(Person &person);
};

} // namespace vintrell::fakedata::extensions::poland
